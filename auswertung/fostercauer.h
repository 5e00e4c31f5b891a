#pragma once
// Thermal RC networks: the Foster form (a chain of parallel R‖C stages, as the time-constant
// spectrum gives it) and the Cauer ladder (capacitances to the reference, resistances in series:
// the physical heat path from the junction outwards), the transform between them, and the
// structure functions read from the ladder. R in K/W, C in Ws/K, τ = R·C in s.

#include <string>
#include <vector>

namespace auswertung {

struct FosterGlied {
    double r = 0; // K/W
    double tau = 0; // s
};

struct CauerGlied {
    double r = 0; // K/W, from this node to the next one (the last one to the reference)
    double c = 0; // Ws/K, from this node to the reference
};

struct CauerErgebnis {
    bool ok = false;
    std::vector<CauerGlied> glieder; // from the junction outwards
    std::string meldung; // "Netzwerk nicht auflösbar" with the reason when !ok
};

// Foster → Cauer by the continued-fraction expansion of the impedance Z(s) = Σ R_i/(1 + s·τ_i),
// computed with 50 and again with 100 significant digits. Accepted only when both agree to
// `uebereinstimmung` (relative, every element) and every element is positive; the Foster stages
// need R > 0 and τ > 0 (others are refused, not dropped). In double precision this expansion
// loses every digit from a few tens of stages on: never silently wrong numbers.
CauerErgebnis FosterNachCauer(const std::vector<FosterGlied> &foster, double uebereinstimmung = 1e-9);

// Cauer → Foster: the poles and residues of the ladder's input impedance, from the eigenvalues of
// its symmetrised conductance matrix (Jacobi rotations in 50 digits). Sorted by ascending τ.
std::vector<FosterGlied> CauerNachFoster(const std::vector<CauerGlied> &cauer);

// Input impedance of either form at the real frequency s > 0 (1/s), evaluated in double; both are
// sums or continued fractions of positive terms and so stable. Used to check a transform.
double FosterImpedanz(const std::vector<FosterGlied> &foster, double s);
double CauerImpedanz(const std::vector<CauerGlied> &cauer, double s);

// Structure functions of a ladder. Cumulative: after k elements the summed resistance ΣR (K/W)
// and the summed capacitance ΣC (Ws/K, drawn on a log axis). Differential: the capacitance per
// resistance C_k/R_k (Ws/K²) of each element, placed at the middle of its resistance.
struct Strukturfunktion {
    std::vector<double> summeR, summeC; // cumulative, one point per element
    std::vector<double> mitteR, differentiell; // differential, one point per element
};
Strukturfunktion Strukturfunktionen(const std::vector<CauerGlied> &cauer);

} // namespace auswertung
