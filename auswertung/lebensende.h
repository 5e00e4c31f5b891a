#pragma once
// End of life of one device from the trend of one supervised quantity (forward voltage, Rth, …).
//
// Values are relative rises in per cent over the reference ((wert / referenz − 1) · 100); cycles
// are the stored cycle numbers. A stored 0 (or a value that is not finite) is a missing
// measurement and is skipped.
//
// Nothing here is tied to a number of cycles: the blocks hold a number of values that doubles as
// the series grows (at most `maxBloecke` blocks), so a test of 2 000 cycles stored every cycle and
// one of 2 000 000 stored every 200 are judged alike. The scatter of each device and quantity is
// estimated from its own values (MAD of first differences), and the thresholds are multiples of it
// and fractions of the quantity's limit:
// - Steps: a jump between blocks that the slope around it does not predict and that stays flat
//   afterwards ("Sprung um x % bei Zyklus N", a bond-wire sign) is taken out of the trend, and gives
//   no forecast; a smooth rise, however steep, is never a step.
// - Wear-out: the level of the last blocks over the device's own early trend (a straight line
//   through the blocks of the first half of the cycles so far, never falling) exceeds h, and the
//   rise goes on (a rise one jump explains is none; a fresh jump that could still be a step defers
//   the verdict).
// - "Lebensende": the majority of the last values (a window of at least 9 that grows with the
//   scatter against the limit) lie at or above the limit — independent of any alarm.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auswertung {

enum class LebensendeZustand { ZuWenigDaten, Gesund, Verschleiss, Ende };

struct LebensendeOptionen {
    // Limit as rise over the reference in per cent (the test's percentage limit minus 100; without
    // one +5 for voltages, +20 for Rth).
    double grenzeProzent = 5.0;
    // The device's reference value; without one (or not finite, or ≤ 0) the median of the first
    // `einlaufWerte` values is used.
    std::optional<double> referenz;
    int einlaufWerte = 10;
    // Values before a verdict on wear-out (the state is "zu wenig Daten" until then).
    int mindestWerte = 48;
    // Blocks: they start with `startBlockWerte` values; when `maxBloecke` are closed, neighbours
    // are merged in pairs and the block length doubles.
    int startBlockWerte = 4;
    int maxBloecke = 64;
    // Healthy drift allowance: a healthy device may rise this much beyond its own early straight
    // trend, in per cent per cycle (between the middle of the cycles so far and the last).
    double rProzentJeZyklus = 5e-7;
    // Threshold h of the rise over the early trend: the larger of `hSigma` standard errors of that
    // rise (from the device's own scatter) and `hGrenzeAnteil` of the limit, plus the drift
    // allowance. Calibrated on bench/eol (seed 1, every band).
    double hSigma = 3.0;
    double hGrenzeAnteil = 0.08;
    // A step is a jump of at least `sprungSigma` standard errors of that jump (the offset between the
    // lines either side with their common slope) and `sprungGrenzeAnteil` of the limit, larger than
    // the change the slope predicts across it.
    double sprungSigma = 4.0;
    double sprungGrenzeAnteil = 0.04;
    // Model error of the forecast: the cycles still to go until the crossing, over the forecast's
    // (from the last stored cycle), lay between these two factors in 90 % of simulated ageing
    // devices at the alarm (bench/eol, calibrated on seed 1).
    double restFaktorU90 = 0.3;
    double restFaktorO90 = 1.6;
};

// One closed block.
struct LebensendeBlock {
    double von = 0, bis = 0; // first and last cycle of its values
    double zyklus = 0; // mean cycle, where the block is drawn
    double median = 0; // median of the relative values, %
    double cusum = 0; // rise over the early trend, steps taken out, %
    bool einlauf = false; // kept for the charts: no block is left out any more
    int werte = 0;
    double streuung = 0; // median |first difference| of its values, %
};

// Forecast fit y = a + b·(x − x0) + c·(x − x0)², x in cycles, y in % (b ≥ 0, c ≥ 0).
struct LebensendeFit {
    double x0 = 0, a = 0, b = 0, c = 0;
    double versatz = 0; // steps taken out of the trend: the curve shown is wert() + versatz
    double wert(double x) const { return a + b * (x - x0) + c * (x - x0) * (x - x0); }
};

struct LebensendeSprung {
    double zyklus = 0; // the block in which the value jumped
    double prozent = 0; // the jump, % over the reference
};

struct LebensendeErgebnis {
    LebensendeZustand zustand = LebensendeZustand::ZuWenigDaten;
    int fehlendeWerte = 0; // values still needed for a verdict ("zu wenig Daten")
    std::optional<double> beginn; // onset: the last block before the alarm at or below the early trend
    std::optional<double> alarm; // cycle of the last value when wear-out was first seen
    std::optional<double> prognose; // forecast cycle of the limit crossing (only in "Verschleiß")
    std::optional<double> prognoseU90; // 90 % interval of the forecast
    std::optional<double> prognoseO90;
    // End of life: the first look at or above the limit that belongs to the deciding window, and
    // the look before it (still below): the failure lies in (letzterUnter, grenzeErreicht].
    std::optional<double> grenzeErreicht;
    std::optional<double> letzterUnter;
    std::vector<LebensendeSprung> spruenge;
    double referenz = 0; // reference used (absolute, in the values' unit)
    bool referenzAusEinlauf = false; // the reference is the median of the first values
    double grenzeProzent = 0;
    double hProzent = 0; // the threshold h now, %
    double rauschenProzent = 0; // scatter of one value (σ from the MAD of first differences), %
    int blockWerte = 0; // values per block now
    int endeFenster = 0; // values in the window of the end rule
    double letzterZyklus = 0; // the last cycle with a value: the forecast is made from here
    std::optional<LebensendeFit> fit; // the forecast curve, when there is one
    std::vector<LebensendeBlock> bloecke;
    int werte = 0; // values used (missing ones left out)
    int fehlend = 0; // stored zeros and values that are not finite
    std::string fehler; // input that cannot be evaluated at all
};

// The evaluation of one device and quantity; `zyklen` and `werte` are parallel, in stored order
// (cycles ascending).
LebensendeErgebnis BewerteLebensende(
    const std::vector<double> &zyklen, const std::vector<double> &werte, const LebensendeOptionen &optionen);

// The same fed value by value as rows are stored: keeps the blocks (at most `maxBloecke`), the open
// block and the last values of the end window, so a week-long test costs a few kilobytes per device.
class LebensendeVerfolgung
{
public:
    explicit LebensendeVerfolgung(LebensendeOptionen optionen = {});
    // Returns true when the value closed a block or ended the device (then `Ergebnis()` may have
    // changed).
    bool Hinzufuegen(double zyklus, double wert);
    LebensendeErgebnis Ergebnis() const;
    const LebensendeOptionen &Optionen() const { return m_opt; }

private:
    void wertRelativ(double zyklus, double y);
    void blockSchliessen();
    void pruefen();
    double rauschen() const;

    LebensendeOptionen m_opt;
    double m_letzterZyklus = 0; // of the last value used
    std::optional<double> m_referenz;
    bool m_referenzAusEinlauf = false;
    std::vector<std::pair<double, double>> m_einlauf; // absolute values before the reference
    std::vector<std::pair<double, double>> m_offen; // open block, relative values
    std::vector<std::pair<double, double>> m_letzte; // the last values (end window), relative
    int m_blockWerte = 4;
    std::vector<LebensendeBlock> m_bloecke;
    std::optional<double> m_alarm, m_beginn;
    std::optional<double> m_ende, m_letzterUnter;
    std::vector<LebensendeSprung> m_spruenge;
    int m_werte = 0, m_fehlend = 0;
};

// Least-squares fit of y = a + b·(x − x0) + c·(x − x0)² with b ≥ 0 and c ≥ 0: a wear-out neither
// falls nor slows down, and a fit that bends down would never reach the limit.
LebensendeFit QuadratFit(const std::vector<double> &x, const std::vector<double> &y, double x0);
// First cycle after `ab` at which the fit reaches `grenze`; empty when it never does.
std::optional<double> FitKreuzung(const LebensendeFit &fit, double grenze, double ab);

// German state text: "zu wenig Daten (noch N Werte)", "gesund", "Verschleiß ab Zyklus N,
// Grenzwert voraussichtlich bei Zyklus N̂ [N_u … N_o]", "Lebensende bei Zyklus N", each followed
// by "; Sprung um x % bei Zyklus N" per step (UTF-8).
std::string LebensendeText(const LebensendeErgebnis &e);
// Short form for a device box: "zu wenig Daten", "gesund", "Verschleiß → 123456", "Ende 130000",
// "Sprung" for a healthy device with a step.
std::string LebensendeKurztext(const LebensendeErgebnis &e);
// "Sprung um 3,0 % bei Zyklus 150000" (empty without a step; several joined by "; ").
std::string LebensendeSprungText(const LebensendeErgebnis &e);

// The end of life of a device over the quantities that decide it: the earliest end among the
// chosen quantities, with its bracket. Every view of a device's end (the client's marks, log and
// mail, the admin's trend, the statistics, the report) reads this one result.
struct GeraetLebensende {
    bool ende = false;
    double zyklus = 0; // first look at or above the limit
    double letzterUnter = 0; // the look before it (0: none before)
    int groesse = -1; // index of the deciding quantity
};
GeraetLebensende EntscheideGeraetLebensende(
    const std::vector<LebensendeErgebnis> &ergebnisse, const std::vector<bool> &gewaehlt);

} // namespace auswertung
