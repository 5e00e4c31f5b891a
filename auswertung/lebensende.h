#pragma once
// End of life of one device from the trend of one supervised quantity (forward voltage, Rth, …):
// the values are normalised to the device's reference, reduced to block medians, watched by a
// CUSUM on the drift rate, and after its alarm the rise is extrapolated to the limit.
//
// Values are relative rises in per cent over the reference ((wert / referenz − 1) · 100); cycles
// are the stored cycle numbers. A stored 0 (or a value that is not finite) is a missing
// measurement and is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auswertung {

enum class LebensendeZustand { Gesund, Verschleiss, Ende };

struct LebensendeOptionen {
    // Limit as rise over the reference in per cent (the test's percentage limit minus 100; without
    // one +5 for voltages, +20 for Rth).
    double grenzeProzent = 5.0;
    // The device's reference value; without one (or not finite, or ≤ 0) the median of the run-in
    // window is used.
    std::optional<double> referenz;
    // Run-in in cycles after the first stored cycle: it supplies the reference when none is set (the
    // median of its second half, at least `blockWerte` values) and is left out of the CUSUM, since a
    // new device settles by a few tenths of a per cent.
    double einlaufZyklen = 5000.0;
    // A block closes when it holds at least `blockWerte` values and spans at least `blockZyklen`
    // cycles (first to last value).
    int blockWerte = 10;
    double blockZyklen = 500.0;
    // Drift allowance r in per cent per 100 000 cycles: per block the CUSUM subtracts r times the
    // cycles between the block and its predecessor (a healthy device drifts up to 1 % per 100 000).
    // Alarm threshold h of the CUSUM in per cent. Both calibrated on simulated devices (bench/eol,
    // seed 1, healthy tests as long as the ageing devices live, up to 600 000 cycles): r is the
    // largest healthy drift, since with less a healthy device drifting near 1 % alarms in a long
    // test (r = 0.75: one of 600 at h = 1.5); with r = 1 no healthy device alarmed from h = 1.0 on
    // and no ageing one was missed up to h = 1.8; h = 1.5 keeps a margin to both sides.
    double rProzentJe100k = 1.0;
    double hProzent = 1.5;
    // Residual bootstrap of the forecast (moving blocks of residuals): replicas and seed (the same
    // data gives the same interval).
    int bootstrapAnzahl = 400;
    std::uint64_t bootstrapSaat = 20261214;
    // Model error of the forecast. A parabola through the rise so far misjudges an accelerating
    // wear-out (a steeper power, bond wires lifting) far more than the noise does, so the bootstrap
    // alone gives too narrow an interval. The cycles still to go until the crossing, over the
    // forecast's cycles still to go (from the last stored cycle), lay between these two factors in
    // 90 % of simulated ageing devices, at the alarm as well as half-way from there to the crossing
    // (bench/eol, calibrated on seed 1 with the r and h above: 5 % quantiles 0.28 and 0.32, 95 %
    // quantiles 1.58 and 1.60). The interval is the wider of this band and the bootstrap's; factors
    // of 1 leave the bootstrap alone.
    double restFaktorU90 = 0.3;
    double restFaktorO90 = 1.6;
};

// One closed block.
struct LebensendeBlock {
    double von = 0, bis = 0; // first and last cycle of its values
    double zyklus = 0; // median cycle, where the block is drawn
    double median = 0; // median of the relative values, %
    double cusum = 0; // S after this block (0 for blocks of the run-in)
    bool einlauf = false; // block of the run-in, outside the CUSUM
};

// Forecast fit y = a + b·(x − x0) + c·(x − x0)², x in cycles, y in % (b ≥ 0, c ≥ 0).
struct LebensendeFit {
    double x0 = 0, a = 0, b = 0, c = 0;
    double wert(double x) const { return a + b * (x - x0) + c * (x - x0) * (x - x0); }
};

struct LebensendeErgebnis {
    LebensendeZustand zustand = LebensendeZustand::Gesund;
    std::optional<double> beginn; // change point: cycle of the last block with S = 0
    std::optional<double> alarm; // cycle at which the alarm block closed
    std::optional<double> prognose; // forecast cycle of the limit crossing
    std::optional<double> prognoseU90; // 90 % interval of the forecast (bootstrap and model error)
    std::optional<double> prognoseO90; //   empty upper bound: the rise may never reach the limit
    std::optional<double> grenzeErreicht; // first of two blocks in a row at or above the limit
    double referenz = 0; // reference used (absolute, in the values' unit)
    bool referenzAusEinlauf = false; // the reference is the run-in median
    double grenzeProzent = 0;
    double hProzent = 0;
    double letzterZyklus = 0; // the last cycle with a value: the forecast is made from here
    std::optional<LebensendeFit> fit; // the forecast curve, when there is one
    std::vector<LebensendeBlock> bloecke;
    int werte = 0; // values used (missing ones left out)
    int fehlend = 0; // stored zeros and values that are not finite
    std::string fehler; // why nothing could be evaluated (too few values …)
};

// The evaluation of one device and quantity; `zyklen` and `werte` are parallel, in stored order
// (cycles ascending).
LebensendeErgebnis BewerteLebensende(
    const std::vector<double> &zyklen, const std::vector<double> &werte, const LebensendeOptionen &optionen);

// The same fed value by value as rows are stored: keeps only the run-in, the open block and the
// closed blocks, so a week-long test costs a few kilobytes per device.
class LebensendeVerfolgung
{
public:
    explicit LebensendeVerfolgung(LebensendeOptionen optionen = {});
    // Returns true when the value closed a block (then `Ergebnis()` may have changed).
    bool Hinzufuegen(double zyklus, double wert);
    LebensendeErgebnis Ergebnis() const;
    const LebensendeOptionen &Optionen() const { return m_opt; }

private:
    void referenzFestlegen();
    void blockSchliessen();

    LebensendeOptionen m_opt;
    std::optional<double> m_ersterZyklus;
    double m_letzterZyklus = 0; // of the last value used
    std::optional<double> m_referenz;
    bool m_referenzAusEinlauf = false;
    std::vector<std::pair<double, double>> m_einlauf; // absolute values of the run-in
    std::vector<std::pair<double, double>> m_offen; // open block, relative values
    std::vector<LebensendeBlock> m_bloecke;
    double m_s = 0;
    std::optional<size_t> m_letzterNullBlock;
    std::optional<size_t> m_alarmBlock;
    std::optional<size_t> m_endeBlock;
    int m_werte = 0, m_fehlend = 0;
};

// The CUSUM of the drift rate over block medians: S_b = max(0, S_{b−1} + (m_b − m_{b−1}) − r_b),
// S_0 = 0, with r_b the allowance of block b. Returns S for every block.
std::vector<double> DriftCusum(const std::vector<double> &mediane, const std::vector<double> &r);

// Least-squares fit of y = a + b·(x − x0) + c·(x − x0)² with b ≥ 0 and c ≥ 0: a wear-out neither
// falls nor slows down, and a fit that bends down (noise, an early bond-wire step) would never reach
// the limit.
LebensendeFit QuadratFit(const std::vector<double> &x, const std::vector<double> &y, double x0);
// First cycle after `ab` at which the fit reaches `grenze`; empty when it never does.
std::optional<double> FitKreuzung(const LebensendeFit &fit, double grenze, double ab);

// German state text: "gesund", "Verschleiß ab Zyklus N, Grenzwert voraussichtlich bei Zyklus N̂
// [N_u … N_o]", "Lebensende bei Zyklus N" (UTF-8).
std::string LebensendeText(const LebensendeErgebnis &e);
// Short form for a device box: "gesund", "Verschleiß → 123456", "Ende 130000".
std::string LebensendeKurztext(const LebensendeErgebnis &e);

} // namespace auswertung
