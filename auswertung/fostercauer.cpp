/*
 * Converts thermal RC networks between the Foster and Cauer forms and evaluates both. Foster to
 * Cauer writes the impedance as a ratio of polynomials and expands it into a continued fraction
 * twice, at 50 and 100 digits. The ladder is kept only when both runs give positive, agreeing
 * elements, and it is taken from the 100-digit run. Cauer to Foster diagonalises the symmetrised
 * ladder matrix with Jacobi rotations and reads each stage from an eigenvalue and the first
 * eigenvector row. The impedance functions let either transform be checked.
 */
#include "fostercauer.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <algorithm>
#include <cmath>

namespace auswertung {

namespace {
using Zahl50 = boost::multiprecision::cpp_bin_float_50;
using Zahl100 = boost::multiprecision::cpp_bin_float_100;

// Polynomials in s with ascending coefficients.
template <class F> using Polynom = std::vector<F>;

// Continued fraction of Z = N/D: Y = D/N = s·C1 + 1/(R1 + 1/(s·C2 + …)). Empty when a leading
// coefficient vanishes (the expansion breaks down).
template <class F> std::vector<std::pair<F, F>> kettenbruch(const std::vector<FosterGlied> &foster)
{
    const size_t n = foster.size();
    // D = Π (1 + s·τ_i), N = Σ R_i · Π_{j≠i} (1 + s·τ_j)
    Polynom<F> D(n + 1, F(0)), N(n, F(0));
    D[0] = 1;
    for (size_t i = 0; i < n; ++i) {
        const F tau(foster[i].tau);
        // Multiplies D by (1 + s·τ) in place; running k downwards reads each D[k−1] before it
        // changes.
        for (size_t k = i + 1; k > 0; --k)
            D[k] += tau * D[k - 1];
    }
    for (size_t i = 0; i < n; ++i) {
        Polynom<F> p(n, F(0));
        p[0] = 1;
        size_t grad = 0;
        for (size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const F tau(foster[j].tau);
            // grad is the degree of p so far, so the product over the n−1 other stages ends at
            // degree n−1, the length of N.
            ++grad;
            for (size_t k = grad; k > 0; --k)
                p[k] += tau * p[k - 1];
        }
        const F r(foster[i].r);
        for (size_t k = 0; k < n; ++k)
            N[k] += r * p[k];
    }
    std::vector<std::pair<F, F>> leiter;
    size_t gradD = n, gradN = n - 1;
    // One stage (R, τ): D = 1 + sτ and N = R, so c = τ/R; the subtraction leaves D = 1, so r = R,
    // giving the ladder (R, τ/R).
    for (size_t stufe = 0; stufe < n; ++stufe) {
        if (N[gradN] == 0)
            return {};
        const F c = D[gradD] / N[gradN]; // Y − s·C has a lower degree
        for (size_t k = 0; k <= gradN; ++k)
            D[k + 1] -= c * N[k];
        // The subtraction cancels this coefficient by construction; it is set to exactly 0 so that
        // no rounding residue remains.
        D[gradD] = 0;
        --gradD; // now D has degree gradN
        if (D[gradD] == 0)
            return {};
        const F r = N[gradN] / D[gradD]; // Z − R has a lower degree
        for (size_t k = 0; k <= gradD; ++k)
            N[k] -= r * D[k];
        N[gradN] = 0;
        leiter.emplace_back(r, c);
        // gradN starts at n−1 and drops once per stage, so the constant term is reached at the
        // last stage, after n pairs.
        if (gradN == 0)
            break;
        --gradN;
    }
    return leiter;
}
} // namespace

CauerErgebnis FosterNachCauer(const std::vector<FosterGlied> &foster, double uebereinstimmung)
{
    CauerErgebnis e;
    const std::string nicht = "Netzwerk nicht auflösbar";
    if (foster.empty()) {
        e.meldung = nicht + ": keine Glieder";
        return e;
    }
    // The negated comparisons also refuse NaN, which compares false with everything.
    for (const auto &g : foster)
        if (!(g.r > 0) || !(g.tau > 0) || !std::isfinite(g.r) || !std::isfinite(g.tau)) {
            e.meldung = nicht + ": Foster-Glied nicht positiv";
            return e;
        }
    const auto l50 = kettenbruch<Zahl50>(foster);
    const auto l100 = kettenbruch<Zahl100>(foster);
    if (l50.size() != foster.size() || l100.size() != foster.size()) {
        e.meldung = nicht + ": Kettenbruch bricht ab";
        return e;
    }
    for (size_t k = 0; k < foster.size(); ++k) {
        const auto &[r50, c50] = l50[k];
        const auto &[r100, c100] = l100[k];
        if (!(r50 > 0) || !(c50 > 0) || !(r100 > 0) || !(c100 > 0)) {
            e.meldung = nicht + ": Element " + std::to_string(k + 1) + " nicht positiv";
            e.glieder.clear();
            return e;
        }
        // Relative difference against the 100-digit value: 1.0000000001 against 1 gives 1e-10,
        // within the default 1e-9.
        const Zahl100 dr = abs(Zahl100(r50) - r100) / r100, dc = abs(Zahl100(c50) - c100) / c100;
        if (dr > uebereinstimmung || dc > uebereinstimmung) {
            e.meldung = nicht + ": 50 und 100 Stellen weichen ab (Element " + std::to_string(k + 1) + ")";
            e.glieder.clear();
            return e;
        }
        // A later failure clears the elements already stored, so a refused result never carries a
        // partial ladder.
        e.glieder.push_back({ static_cast<double>(r100), static_cast<double>(c100) });
    }
    e.ok = true;
    return e;
}

std::vector<FosterGlied> CauerNachFoster(const std::vector<CauerGlied> &cauer)
{
    using F = Zahl50;
    const size_t n = cauer.size();
    if (n == 0)
        return {};
    // M = C^-1/2 · G · C^-1/2 with G the tridiagonal conductance matrix of the ladder.
    std::vector<std::vector<F>> M(n, std::vector<F>(n, F(0)));
    std::vector<F> wc(n);
    for (size_t k = 0; k < n; ++k)
        wc[k] = 1 / sqrt(F(cauer[k].c));
    // Each R_k adds its conductance to both of its nodes' diagonals and to the off-diagonal pair.
    // The last R goes to the reference and adds only to its own diagonal. The scaling by wc keeps
    // the matrix symmetric and gives it the eigenvalues of C⁻¹G.
    for (size_t k = 0; k < n; ++k) {
        const F g = 1 / F(cauer[k].r);
        M[k][k] += g * wc[k] * wc[k];
        if (k + 1 < n) {
            M[k + 1][k + 1] += g * wc[k + 1] * wc[k + 1];
            M[k][k + 1] = M[k + 1][k] = -g * wc[k] * wc[k + 1];
        }
    }
    // Cyclic Jacobi rotations; only the first row of the eigenvector matrix is needed.
    std::vector<F> q(n, F(0));
    q[0] = 1;
    const F eps = std::numeric_limits<F>::epsilon();
    for (int sweep = 0; sweep < 100; ++sweep) {
        F aus = 0, diag = 0;
        for (size_t i = 0; i < n; ++i) {
            diag += M[i][i] * M[i][i];
            for (size_t j = i + 1; j < n; ++j)
                aus += M[i][j] * M[i][j];
        }
        // Stops once the off-diagonal squares fall below eps² times the diagonal squares, or after
        // 100 sweeps.
        if (aus <= eps * eps * diag)
            break;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                if (M[i][j] == 0)
                    continue;
                const F theta = (M[j][j] - M[i][i]) / (2 * M[i][j]);
                // t is the smaller root of t² + 2θt − 1 = 0: the smaller rotation that zeroes
                // M[i][j], in a form that avoids cancellation.
                const F t = (theta >= 0 ? F(1) : F(-1)) / (abs(theta) + sqrt(theta * theta + 1));
                const F c = 1 / sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; ++k) { // columns i, j
                    const F a = M[k][i], b = M[k][j];
                    M[k][i] = c * a - s * b;
                    M[k][j] = s * a + c * b;
                }
                for (size_t k = 0; k < n; ++k) { // rows i, j
                    const F a = M[i][k], b = M[j][k];
                    M[i][k] = c * a - s * b;
                    M[j][k] = s * a + c * b;
                }
                // q accumulates the first row of the product of all rotations, i.e. the first
                // component of each eigenvector.
                const F a = q[i], b = q[j];
                q[i] = c * a - s * b;
                q[j] = s * a + c * b;
            }
    }
    std::vector<FosterGlied> foster;
    const F c1(cauer[0].c);
    // Z(s) = e1ᵀ(sC + G)⁻¹e1 = Σ q_k²/(C1·(s + λ_k)), so τ = 1/λ and R = q_k²/(C1·λ). One stage
    // gives λ = 1/(RC) and q = 1, which returns R and τ = RC.
    for (size_t k = 0; k < n; ++k) {
        const F lambda = M[k][k];
        foster.push_back(
            { static_cast<double>(q[k] * q[k] / (c1 * lambda)), static_cast<double>(1 / lambda) });
    }
    std::sort(foster.begin(), foster.end(),
        [](const FosterGlied &a, const FosterGlied &b) { return a.tau < b.tau; });
    return foster;
}

double FosterImpedanz(const std::vector<FosterGlied> &foster, double s)
{
    double z = 0;
    for (const auto &g : foster)
        z += g.r / (1 + s * g.tau);
    return z;
}

double CauerImpedanz(const std::vector<CauerGlied> &cauer, double s)
{
    // From the far end inwards: Y_k = s·C_k + 1/(R_k + Z_{k+1}), the last R to the reference.
    double z = 0;
    // Starting from z = 0 at the far end, one stage gives R/(1 + sRC), the same as a Foster stage
    // with τ = RC.
    for (size_t k = cauer.size(); k > 0; --k) {
        const auto &g = cauer[k - 1];
        z = 1 / (s * g.c + 1 / (g.r + z));
    }
    return z;
}

Strukturfunktion Strukturfunktionen(const std::vector<CauerGlied> &cauer)
{
    Strukturfunktion s;
    // Example: R = {2, 4} and C = {1, 8} give mitteR = {1, 4}, summeR = {2, 6}, summeC = {1, 9}
    // and differentiell = {0.5, 2}.
    double r = 0, c = 0;
    for (const auto &g : cauer) {
        s.mitteR.push_back(r + g.r / 2);
        s.differentiell.push_back(g.c / g.r);
        r += g.r;
        c += g.c;
        s.summeR.push_back(r);
        s.summeC.push_back(c);
    }
    return s;
}

} // namespace auswertung
