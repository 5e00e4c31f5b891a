// Thermal evaluation throughput.
//   zth [--kurven N] [--bootstrap B]
// Evaluates N stored-like cooling curves (a 4-stage device, 250 samples from 1 µs to 10 s,
// 0.05 K noise rounded to 0.1 K, an electrical transient before 30 µs cut off) through the whole
// evaluation: model and spectrum fits, the residual bootstrap (B draws, default as the program
// uses), Foster → Cauer at 50 and 100 digits with its check, structure functions. The floor is
// one unconstrained least-squares solve of the spectrum's size per curve (a QR of the 250 × n
// weighted kernel matrix): no fit of this shape can be cheaper. Rates are curves per second of
// CPU time of this thread (one core).
// Last line: RESULT zth curves=… curves_per_s=… floor_per_s=… ratio=<floor ÷ ours> mean_rth_error_pct=…
#include "zth.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {
double cpuSekunden()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}
} // namespace

int main(int argc, char **argv)
{
    int kurven = 300;
    auswertung::ZthOptionen o;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--kurven"))
            kurven = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--bootstrap"))
            o.bootstrap = std::max(0, std::atoi(argv[i + 1]));
    }
    // The device: R (K/W) and τ (s) of its Foster stages; heated with 120 W from 35 °C.
    const double R[] = { 0.04, 0.10, 0.16, 0.20 }, tau[] = { 2e-4, 4e-3, 0.08, 2.0 };
    const double P = 120, tU = 35, rth = 0.5;
    const int n = 250;
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = 1e-6 * std::pow(1e7, double(i) / (n - 1));
    std::mt19937_64 zufall(42);
    std::normal_distribution<double> rauschen(0, 0.05);
    auto daten = std::vector<std::vector<double>>(size_t(kurven), std::vector<double>(n));
    for (auto &T : daten)
        for (int i = 0; i < n; ++i) {
            double v = tU;
            for (int k = 0; k < 4; ++k)
                v += P * R[k] * std::exp(-t[size_t(i)] / tau[k]);
            if (t[size_t(i)] < 30e-6)
                v += 15 * std::cos(2e6 * t[size_t(i)]) * std::exp(-t[size_t(i)] / 1e-5);
            T[size_t(i)] = std::round((v + rauschen(zufall)) * 10) / 10;
        }
    o.leistung = P;
    o.ab = 30e-6;

    // Floor: one QR solve of the weighted spectrum matrix per curve.
    std::vector<double> tu;
    for (double x : t)
        if (x >= o.ab)
            tu.push_back(x);
    const auto gitter = auswertung::TauGitter(o.ab / 10, o.tauMaxFaktor * tu.back(), o.proDekade);
    double boden = cpuSekunden(), pruef = 0;
    for (int k = 0; k < kurven; ++k) {
        Eigen::MatrixXd A(Eigen::Index(tu.size()), Eigen::Index(gitter.size()));
        Eigen::VectorXd b(Eigen::Index(tu.size()));
        for (size_t i = 0; i < tu.size(); ++i) {
            b(Eigen::Index(i)) = daten[size_t(k)][i + (t.size() - tu.size())];
            for (size_t j = 0; j < gitter.size(); ++j)
                A(Eigen::Index(i), Eigen::Index(j)) = -std::expm1(-tu[i] / gitter[j]);
        }
        pruef += A.colPivHouseholderQr().solve(b).sum();
    }
    boden = cpuSekunden() - boden;

    double ours = cpuSekunden(), fehler = 0;
    int ok = 0, cauerOk = 0;
    for (const auto &T : daten) {
        const auswertung::ZthErgebnis e = auswertung::ZthAuswerten(t, T, o);
        ok += e.ok;
        cauerOk += e.cauer.ok;
        fehler += std::abs(e.rthGesamt / rth - 1);
    }
    ours = cpuSekunden() - ours;
    const double proS = kurven / ours, bodenProS = kurven / boden;
    std::printf("%d Kurven in %.3f s CPU (%d ausgewertet, %d mit Cauer-Netz), Boden %.3f s (%g)\n", kurven,
        ours, ok, cauerOk, boden, pruef);
    std::printf("RESULT zth curves=%d bootstrap=%d curves_per_s=%.1f floor_per_s=%.1f ratio=%.1f "
                "mean_rth_error_pct=%.3f\n",
        kurven, o.bootstrap, proS, bodenProS, bodenProS / proS, 100 * fehler / kurven);
    return ok == kurven ? 0 : 1;
}
