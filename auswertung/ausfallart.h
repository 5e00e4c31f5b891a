#pragma once
// Failure mode of one device: which layer of its heat path changed over the test. The cumulative
// structure functions of the first curves (reference) and of the latest curves (current) are laid
// over each other as R(C) on a common logarithmic capacitance grid; where ΔR(C) = R_cur − R_ref
// leaves its noise band (the scatter between consecutive reference curves) the heat path changed,
// and the layer table of the device type says which layer lies there. Forward-voltage steps or a
// rise without a thermal change point to the bond wires.

#include "zth.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace auswertung {

// Kind of a layer: decides the verdict a change in it gets.
enum class SchichtArt {
    Chip,
    Chiplot,
    Substrat,
    Systemlot,
    Bodenplatte,
    Waermeleitschicht,
    Kuehler,
    Sonstige
};

struct Schicht {
    std::string name;
    double cBis = 0; // cumulative capacitance from the chip to the end of this layer, J/K
    SchichtArt art = SchichtArt::Sonstige;
    double r = 0; // nominal resistance of the layer, K/W (the defaults; 0 when unknown)
};

enum class Bauform { IgbtModul, To247, PressPack };

struct Schichttabelle {
    std::string bauform; // "IGBT-Modul", "TO-247", "Press-Pack" or the file's name
    std::vector<Schicht> schichten; // from the chip outward, cBis strictly rising
};

// The defaults per device type (numbers and their origin in the README of this folder).
Schichttabelle StandardSchichten(Bauform bauform);
// "IGBT-Modul", "TO-247", "Press-Pack".
std::string BauformName(Bauform bauform);
std::optional<Bauform> BauformAusName(const std::string &name);

// Lines "name;C_bis" (C_bis in J/K, cumulative, from the chip outward); '#' lines and empty lines
// are skipped. The kind of each layer comes from its name (Chip, Chiplot/Die-Attach, Substrat/DCB,
// Systemlot, Bodenplatte, Wärmeleit…/TIM, Kühler); a layer with another name takes the kind of the
// layer before it. Empty `fehler` on success.
struct SchichttabelleLesen {
    Schichttabelle tabelle;
    std::string fehler;
};
SchichttabelleLesen LiesSchichttabelle(std::istream &ein);
SchichtArt SchichtArtAusName(const std::string &name);

enum class Verdikt {
    Bonddraht,
    Chiplot,
    Systemlot,
    Waermeleitschicht,
    Gemischt,
    Unveraendert,
    ZuWenigKurven
};
// The key of the command line: "bonddraht", "chiplot", "systemlot", "waermeleitschicht", "gemischt",
// "unveraendert", "zu_wenig_kurven".
std::string VerdiktSchluessel(Verdikt v);
// The text a person reads: "Bonddraht", "Chiplot / Die-Attach", "Systemlot",
// "Wärmeleitschicht / Kühler", "gemischt", "unverändert", "zu wenige Kurven".
std::string VerdiktText(Verdikt v);
// The thermal verdict a change in a layer of this kind gets.
Verdikt VerdiktDerSchicht(SchichtArt art);

// One stored cooling curve of a device: sample times (s) and junction temperatures (°C).
struct Abkuehlkurve {
    double zyklus = 0;
    double leistung = 0; // W; 0: the options' power
    std::vector<double> t, temp;
};

struct AusfallartOptionen {
    ZthOptionen zth; // power, t_min, √t window, pulse: as for the single curve (no bootstrap needed)
    // Ridge weight of the spectra (ZthOptionen::glaettung): smooth structure functions that can be
    // compared point by point.
    double glaettung = 1e-3;
    int referenzKurven = 5; // median of the first this many curves
    int aktuelleKurven = 5; // median of the last this many curves
    // Fewer evaluated reference curves: "not enough curves". Below three, the scatter of the noise
    // band comes from replicas of the first reference curve (its fit plus its residuals resampled).
    int mindestReferenz = 1;
    int gitterProDekade = 24; // points of the common log C grid
    // Noise band: the standard deviation of ΔR between two medians, estimated from the differences
    // of consecutive curves of both groups, times the Student quantile of that many degrees of
    // freedom at the two-sided tail probability of z (BandFaktor); never below a floor of
    // `bodenRelativ` of R(C) plus `bodenAbsolut` of the whole path (the numerical scatter of the
    // evaluation itself).
    double z = 4.0;
    double bodenRelativ = 0.0005;
    double bodenAbsolut = 0.0002;
    // Forward-voltage rise over the run-in (in %) that counts as bond-wire lift-off, and the height of
    // a single step (between block medians) that counts as one.
    double vfAnstiegProzent = 1.5;
    double vfStufeProzent = 0.25;
};

// ΔR over the capacitance grid and what was read from it.
struct Ausfallart {
    Verdikt verdikt = Verdikt::ZuWenigKurven;
    std::string meldung; // why no verdict, or the set-up warning
    std::string schicht; // name of the changed layer ("" when none)
    int schichtIndex = -1;
    double deltaR = 0; // K/W, the plateau of ΔR after the layer
    double deltaRProzentSchicht = 0; // % of that layer's reference resistance
    double deltaRProzentPfad = 0; // % of the whole path's reference resistance
    double divergenzC = 0; // J/K, smallest C from which ΔR stays above its band (0: none)
    double rthReferenz = 0, rthAktuell = 0; // K/W of the two medians
    double zyklusVon = 0, zyklusBis = 0; // cycles of the first reference and the last current curve
    double referenzBis = 0, aktuellVon = 0; // last reference cycle, first current cycle
    int kurvenReferenz = 0, kurvenAktuell = 0;
    bool vfAuffaellig = false; // steps or a rise of the forward voltage
    double vfAnstiegProzent = 0;
    int vfStufen = 0;

    // Curves for the chart: the two cumulative structure functions (ΣC, ΣR), and on the common grid
    // C, ΔR and its band.
    std::vector<double> refC, refR, aktC, aktR;
    std::vector<double> gitterC, deltaRKurve, band;
    // Resistance of each layer in the reference (K/W), from its R(C) between the layer's ends; and
    // ΔR at the end of each layer.
    std::vector<double> schichtR, deltaRSchichtEnde;
    // The band's factor on the scatter (the Student quantile for z) and the number of curve
    // differences the scatter rests on.
    double bandFaktor = 0;
    int freiheitsgrade = 0;
};

// The factor of the noise band: the Student quantile with `freiheitsgrade` degrees of freedom at the
// two-sided tail probability that z has in the normal distribution (z itself without any).
double BandFaktor(double z, int freiheitsgrade);

// The forward-voltage trend (cycles, values) of the device, when there is one.
struct VfVerlauf {
    std::vector<double> zyklen, werte;
};

// The failure mode from the device's stored curves in cycle order (all on one time base and power).
// The reference is the median of the first `referenzKurven` curves that evaluate, the current one
// the median of the last `aktuelleKurven` (never overlapping the reference).
Ausfallart BewerteAusfallart(const std::vector<Abkuehlkurve> &kurven, const Schichttabelle &schichten,
    const AusfallartOptionen &optionen, const VfVerlauf *vf = nullptr);

// The same with reference and current curves given apart (the command line's two files).
Ausfallart BewerteAusfallart(const std::vector<Abkuehlkurve> &referenz,
    const std::vector<Abkuehlkurve> &aktuell, const Schichttabelle &schichten,
    const AusfallartOptionen &optionen, const VfVerlauf *vf = nullptr);

// ΔR of one layer (the plateau after it) for every later curve against the reference: the layer's
// degradation over the cycles. Pairs (cycle, ΔR in K/W); curves that do not evaluate are left out.
std::vector<std::pair<double, double>> DeltaRUeberZyklen(const std::vector<Abkuehlkurve> &kurven,
    const Schichttabelle &schichten, int schichtIndex, const AusfallartOptionen &optionen);

// Forward-voltage steps and rise: block medians of the trend relative to its run-in.
struct VfBefund {
    bool auffaellig = false;
    double anstiegProzent = 0; // last block over the first, %
    int stufen = 0; // single jumps between consecutive blocks above the step height
};
VfBefund VfPruefen(const VfVerlauf &vf, const AusfallartOptionen &optionen);

// R of a cumulative structure function at the capacitance c: monotone (piecewise linear in log C)
// between its points; before the first point linear from (0, 0); beyond the last the last R.
double RBeiC(const std::vector<double> &summeC, const std::vector<double> &summeR, double c);

} // namespace auswertung
