#pragma once
// Synthetic devices for the thermal evaluation: Foster networks with known R and τ, heated to the
// steady state and left to cool, sampled on a log-spaced time base. The exact curve is a closed
// form, so every figure the evaluation returns has an exact reference.

#include "fostercauer.h"

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace zth_test {

struct Bauteil {
    std::vector<auswertung::FosterGlied> foster;
    double leistung = 100; // W
    double tUmgebung = 40; // °C
    double rth() const
    {
        double r = 0;
        for (const auto &g : foster)
            r += g.r;
        return r;
    }
    double zth(double t) const
    {
        double z = 0;
        for (const auto &g : foster)
            z += g.r * -std::expm1(-t / g.tau);
        return z;
    }
    // Cooling after steady-state heating: T(t) = T_U + P·(Rth − Zth(t)).
    double temperatur(double t) const { return tUmgebung + leistung * (rth() - zth(t)); }
};

// Devices of 3, 4 and 5 stages; the fastest stage is well above the 30 µs transient, the slowest
// about 2 s, so the curve has not settled at the last sample (10 s).
inline std::vector<Bauteil> Bauteile()
{
    return {
        { { { 0.05, 3e-4 }, { 0.15, 0.02 }, { 0.30, 2.0 } }, 100, 40 },
        { { { 0.04, 2e-4 }, { 0.10, 4e-3 }, { 0.16, 0.08 }, { 0.20, 2.0 } }, 120, 35 },
        { { { 0.02, 1.5e-4 }, { 0.05, 1.5e-3 }, { 0.08, 0.015 }, { 0.12, 0.2 }, { 0.25, 1.8 } }, 80, 60 },
    };
}

// 250 samples log-spaced from 1 µs to 10 s.
inline std::vector<double> Zeitbasis(int n = 250, double t0 = 1e-6, double t1 = 10)
{
    std::vector<double> t = std::vector<double>(size_t(n));
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = t0 * std::pow(t1 / t0, double(i) / (n - 1));
    return t;
}

// The stored curve: the exact temperatures plus Gaussian noise (K), rounded to 0.1 K as the
// database holds them, with an electrical transient before `transientBis` (s) that is no thermal
// signal at all.
inline std::vector<double> Messkurve(const Bauteil &b, const std::vector<double> &t, double rauschen,
    std::mt19937_64 *zufall, double transientBis = 0)
{
    std::normal_distribution<double> normal(0, rauschen);
    std::vector<double> T(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        double v = b.temperatur(t[i]);
        if (t[i] < transientBis)
            v += 15 * std::cos(2e6 * t[i]) * std::exp(-t[i] / 1e-5);
        if (zufall && rauschen > 0)
            v += normal(*zufall);
        T[i] = zufall ? std::round(v * 10) / 10 : v;
    }
    return T;
}

} // namespace zth_test
