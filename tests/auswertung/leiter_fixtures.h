#pragma once
// Exact Cauer ladders of physical layers and their cooling curves. The ladder's input impedance
// Z(s) = N(s)/D(s) is built in rational arithmetic (GMP), its poles are isolated by an exact Sturm
// count of the conductance/capacitance pencil and bisected to 2^-80 relative, and the residues are
// N/D' there, again in rationals: the Foster network (and so the curve) is exact to the last digit
// of a double.

#include "ausfallart.h"
#include "fostercauer.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace leiter_test {

struct Lage {
    double r = 0; // K/W
    double c = 0; // J/K
};

// The layers as a ladder, each layer cut into `teile` equal elements (a distributed layer: R and C
// grow together through it).
inline std::vector<auswertung::CauerGlied> Leiter(const std::vector<Lage> &lagen, int teile = 3)
{
    std::vector<auswertung::CauerGlied> l;
    for (const auto &s : lagen)
        for (int k = 0; k < teile; ++k)
            l.push_back({ s.r / teile, s.c / teile });
    return l;
}

namespace detail {
using Poly = std::vector<mpq_class>; // ascending coefficients

inline Poly mal(const Poly &a, const Poly &b)
{
    Poly p(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            p[i + j] += a[i] * b[j];
    return p;
}
inline Poly plus(Poly a, const Poly &b)
{
    if (a.size() < b.size())
        a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];
    return a;
}
inline mpq_class wert(const Poly &p, const mpq_class &x)
{
    mpq_class v = 0;
    for (size_t i = p.size(); i > 0; --i)
        v = v * x + p[i - 1];
    return v;
}
inline Poly ableitung(const Poly &p)
{
    Poly d;
    for (size_t i = 1; i < p.size(); ++i)
        d.push_back(p[i] * int(i));
    return d.empty() ? Poly { 0 } : d;
}
// det(G + s·C) of the tridiagonal pencil without its first `ab` rows and columns, as a polynomial
// in s: the continuant d_k = (diag_k + s·cap_k)·d_{k+1} − neben_k²·d_{k+2} from the far end.
inline Poly determinante(const std::vector<mpq_class> &diag, const std::vector<mpq_class> &cap,
    const std::vector<mpq_class> &neben, size_t ab)
{
    const size_t n = diag.size();
    Poly dk1 { 1 }, dk2 { 0 };
    for (size_t k = n; k-- > ab;) {
        Poly d = mal(Poly { diag[k], cap[k] }, dk1);
        if (k + 1 < n) {
            Poly t = dk2;
            for (auto &x : t)
                x *= -(neben[k] * neben[k]);
            d = plus(d, t);
        }
        dk2 = dk1;
        dk1 = d;
    }
    return dk1;
}
// Number of eigenvalues of G·v = λ·C·v below x (Sylvester's inertia): the negative pivots of the
// LDLᵀ factorisation of G − x·C.
inline int unterhalb(const std::vector<mpq_class> &diag, const std::vector<mpq_class> &cap,
    const std::vector<mpq_class> &neben, const mpq_class &x)
{
    int negativ = 0;
    mpq_class q = 1;
    for (size_t k = 0; k < diag.size(); ++k) {
        q = (diag[k] - x * cap[k]) - (k ? neben[k - 1] * neben[k - 1] / q : mpq_class(0));
        if (q == 0)
            q = mpq_class(-1, mpz_class(1) << 400); // a pivot exactly 0: count it as just below
        if (q < 0)
            ++negativ;
    }
    return negativ;
}
} // namespace detail

// The Foster network of a ladder (sorted by rising τ).
inline std::vector<auswertung::FosterGlied> FosterExakt(const std::vector<auswertung::CauerGlied> &leiter)
{
    using namespace detail;
    const size_t n = leiter.size();
    std::vector<mpq_class> diag(n), cap(n), neben(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const mpq_class g = 1 / mpq_class(leiter[k].r);
        const mpq_class gv = k ? 1 / mpq_class(leiter[k - 1].r) : mpq_class(0);
        diag[k] = g + gv;
        cap[k] = mpq_class(leiter[k].c);
        if (k + 1 < n)
            neben[k] = g; // |off-diagonal|; only its square enters
    }
    const Poly D = determinante(diag, cap, neben, 0), N = determinante(diag, cap, neben, 1);
    const Poly Ds = ableitung(D);
    // Gershgorin: every eigenvalue of C^-1·G lies in [0, max row sum / c].
    mpq_class oben = 0;
    for (size_t k = 0; k < n; ++k) {
        mpq_class zeile = diag[k] + (k ? neben[k - 1] : mpq_class(0)) + neben[k];
        mpq_class v = zeile / cap[k];
        if (v > oben)
            oben = v;
    }
    std::vector<auswertung::FosterGlied> f;
    for (size_t i = 0; i < n; ++i) {
        // λ_i: the smallest x with more than i eigenvalues below it.
        mpq_class lo = 0, hi = oben * 2;
        for (int schritt = 0; schritt < 400; ++schritt) {
            const mpq_class mitte = (lo + hi) / 2;
            if (unterhalb(diag, cap, neben, mitte) > int(i))
                hi = mitte;
            else
                lo = mitte;
            if ((hi - lo) * (mpz_class(1) << 80) < hi)
                break;
            lo.canonicalize();
            hi.canonicalize();
        }
        const mpq_class lambda = (lo + hi) / 2;
        // Z(s) = N(s)/D(s) has the pole s = −λ with residue w = N(−λ)/D'(−λ); R = w/λ, τ = 1/λ.
        const mpq_class w = wert(N, -lambda) / wert(Ds, -lambda);
        const mpq_class r = w / lambda, tau = 1 / lambda;
        f.push_back({ r.get_d(), tau.get_d() });
    }
    std::reverse(f.begin(), f.end()); // λ rose, so τ fell
    return f;
}

// Cooling after steady-state heating with power P from coolant temperature tKuehl, sampled at t,
// with Gaussian noise sigma (K) when zufall is given.
inline std::vector<double> Abkuehlung(const std::vector<auswertung::FosterGlied> &f, double p, double tKuehl,
    const std::vector<double> &t, double sigma, std::mt19937_64 *zufall)
{
    std::normal_distribution<double> normal(0, sigma);
    std::vector<double> T(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        double v = tKuehl;
        for (const auto &g : f)
            v += p * g.r * std::exp(-t[i] / g.tau);
        if (zufall && sigma > 0)
            v += normal(*zufall);
        T[i] = v;
    }
    return T;
}

inline std::vector<double> LogZeiten(int n, double t0, double t1)
{
    std::vector<double> t = std::vector<double>(size_t(n));
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = t0 * std::pow(t1 / t0, double(i) / (n - 1));
    return t;
}

// The layers of a table with its nominal resistances.
inline std::vector<Lage> Lagen(const auswertung::Schichttabelle &t)
{
    std::vector<Lage> l;
    double vorher = 0;
    for (const auto &s : t.schichten) {
        l.push_back({ s.r, s.cBis - vorher });
        vorher = s.cBis;
    }
    return l;
}

// One case: a device's layers before (lagen) and after (the layer `schicht` with its resistance
// times `faktor`; −1: unchanged).
struct Fall {
    std::vector<Lage> lagen;
    int schicht = -1;
    double faktor = 1;
    double anteil() const // share of the changed layer in the whole path
    {
        double r = 0;
        for (const auto &l : lagen)
            r += l.r;
        return schicht >= 0 ? lagen[size_t(schicht)].r / r : 0;
    }
    double deltaR() const { return schicht >= 0 ? lagen[size_t(schicht)].r * (faktor - 1) : 0; }
};

// A drawn device of the table's capacitances: every resistance 0.6 … 1.6 times the table's
// (log-uniform); with anteilMin > 0 the changed layer then holds anteilMin … 0.4 of the path.
inline Fall ZiehFall(const auswertung::Schichttabelle &t, int schicht, double faktor, double anteilMin,
    std::mt19937_64 &zufall)
{
    Fall f;
    f.lagen = Lagen(t);
    f.schicht = schicht;
    f.faktor = faktor;
    std::uniform_real_distribution<double> g(std::log(0.6), std::log(1.6));
    for (auto &l : f.lagen)
        l.r *= std::exp(g(zufall));
    if (schicht >= 0 && anteilMin > 0) {
        double rest = 0;
        for (size_t k = 0; k < f.lagen.size(); ++k)
            if (int(k) != schicht)
                rest += f.lagen[k].r;
        const double a = std::uniform_real_distribution<double>(anteilMin, 0.4)(zufall);
        f.lagen[size_t(schicht)].r = a / (1 - a) * rest;
    }
    return f;
}

// The case's curves (`kurven` before and after, 300 samples 10 µs … 400 s, heated 80 K over the
// coolant) with Gaussian noise sigma, evaluated.
inline auswertung::Ausfallart FallBewerten(
    const Fall &f, const auswertung::Schichttabelle &t, double sigma, std::mt19937_64 &zufall, int kurven = 5,
    const auswertung::AusfallartOptionen &basis = {})
{
    std::vector<Lage> nachher = f.lagen;
    if (f.schicht >= 0)
        nachher[size_t(f.schicht)].r *= f.faktor;
    const auto vor = FosterExakt(Leiter(f.lagen)), nach = FosterExakt(Leiter(nachher));
    double rth = 0;
    for (const auto &l : f.lagen)
        rth += l.r;
    const double p = 80 / rth;
    const auto zeiten = LogZeiten(300, 1e-5, 400);
    std::vector<auswertung::Abkuehlkurve> ref, akt;
    for (int i = 0; i < kurven; ++i)
        ref.push_back({ double(100 * i), 0, zeiten,
            Abkuehlung(vor, p, 40, zeiten, sigma, sigma > 0 ? &zufall : nullptr) });
    for (int i = 0; i < kurven; ++i)
        akt.push_back({ double(100000 + 100 * i), 0, zeiten,
            Abkuehlung(nach, p, 40, zeiten, sigma, sigma > 0 ? &zufall : nullptr) });
    auswertung::AusfallartOptionen o = basis;
    o.zth.leistung = p;
    return auswertung::BewerteAusfallart(ref, akt, t, o);
}

} // namespace leiter_test
