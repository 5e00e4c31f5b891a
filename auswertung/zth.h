#pragma once
// Thermal evaluation of one cooling curve: the start temperature T(0) (a multi-exponential model
// and the √t method), the thermal impedance Zth(t) = (T(0) − T(t))/P, its time-constant spectrum
// by non-negative least squares, the total thermal resistance with a bootstrap interval, the
// Foster and Cauer networks and the structure functions.

#include "fostercauer.h"

#include <string>
#include <vector>

namespace auswertung {

// Most samples of one curve (a stored curve has a few hundred; the fit's matrices grow with it).
constexpr size_t kZthHoechstWerte = 20000;
// Fewest bootstrap draws of a 90 % interval (fewer cannot place its 5 % and 95 % quantiles).
constexpr int kZthMindestZiehungen = 20;
// Rth counts as not determined when more than this share of the fitted total lies after the
// last sample (the record is too short for the slowest stage).
constexpr double kZthNichtBestimmt = 0.10;

struct ZthOptionen {
    double leistung = 0; // heating power P before the cooling, W
    double ab = 0; // t_min, s: samples before it (the switching transient) are not used;
                   // 0: the start of the √t window, else the first sample
    double wurzelP1 = 0; // √t window, s; both 0: from t_min to 10·t_min
    double wurzelP2 = 0;
    double puls = 0; // > 0: the curve follows a load pulse of this length (s), not a steady
                     // state; evaluated with the pulse kernel and marked approximate
    int proDekade = 12; // time constants per decade of the spectrum
    // Longest time constant of both fits, as a multiple of the last sample time t_end. Terms far
    // beyond the data are where noise hides a spurious tail (a slow term is almost a straight line
    // over the data and trades with the offset): the grid ends at t_end, so the tail is limited,
    // not regularised. A stage slower than t_end then shows as terms near t_end with the missing
    // part counted in extrapoliertAnteil.
    double tauMaxFaktor = 1;
    // Ridge weight on the spectrum (times the mean diagonal of its Gram matrix): 0 is the plain NNLS
    // fit with its few sharp terms; above 0 the spectrum spreads over neighbouring time constants,
    // so that the Cauer ladder and the structure function become smooth and two curves can be
    // compared at every capacitance (the failure-mode evaluation).
    double glaettung = 0;
    int bootstrap = 100; // draws of the residual bootstrap (0: no interval, else ≥ kZthMindestZiehungen)
    unsigned seed = 1; // of the bootstrap draws, so that a result can be repeated
    double toleranzT0 = 1; // K: a warning when the two T(0) estimates differ by more
};

struct ZthErgebnis {
    bool ok = false;
    std::string fehler; // why nothing could be evaluated (then nothing else is valid)
    std::vector<std::string> warnungen;
    bool naeherungsweise = false; // pulse kernel: the curve was no step response

    double tj0 = 0; // T(0) of the model, °C (the main result)
    double tj0Wurzel = 0; // T(0) of the √t fit, °C
    double tRef = 0; // temperature the curve settles to, °C
    double rthGesamt = 0; // Σ a_j, K/W
    double rthWurzel = 0; // (T(0)_√t − T_ref)/P, K/W
    double zthEnde = 0; // Zth at the last sample, K/W
    double restRms = 0; // residual RMS of the model on the used samples, K
    // Share of Rth beyond the data: Σ a_j·e^(−t_end/τ_j) / Σ a_j, the part of the total that the
    // spectrum adds after the last sample (warned above 2 %).
    double extrapoliertAnteil = 0;
    int terme = 0; // spectrum terms > 0
    // 90 % intervals (equal to the estimate when no bootstrap ran): the residual bootstrap widened
    // by the model's own error (the spread of the fits over shifted time-constant grids and, for
    // Rth, the part beyond the record).
    double rthU90 = 0, rthO90 = 0, tj0U90 = 0, tj0O90 = 0;
    // false: the record is too short for its slowest time constant, the data do not determine
    // Rth. rthGesamt is then only the fit's guess, rthU90 an honest lower bound (what the curve
    // shows up to its last sample, Zth(t_end), at its lower 90 % limit) and rthO90 infinite; a
    // warning says so.
    bool rthBestimmt = true;
    double modellfehlerRth = 0, modellfehlerTj0 = 0; // the model's own error (K/W, K)

    // Per used sample (t ≥ t_min): time (s), measured T, model T, Zth, fitted Zth.
    std::vector<double> t, temp, tempFit, zth, zthFit;
    // The spectrum on its grid (τ in s, a in K/W, zeros included) and its non-zero terms.
    std::vector<double> tau, a;
    std::vector<FosterGlied> foster;
    CauerErgebnis cauer;
    Strukturfunktion struktur;
};

ZthErgebnis ZthAuswerten(
    const std::vector<double> &zeit, const std::vector<double> &temperatur, const ZthOptionen &optionen);

// √t fit T = a + b·√t by least squares over the samples with P1 ≤ t ≤ P2; returns a (= T(0)).
// false when fewer than two samples lie in the window.
bool WurzelTFit(const std::vector<double> &zeit, const std::vector<double> &temperatur, double p1, double p2,
    double &a, double &b);

// Log-spaced time constants from tauMin to tauMax, proDekade per decade, both ends included.
std::vector<double> TauGitter(double tauMin, double tauMax, int proDekade);

} // namespace auswertung
