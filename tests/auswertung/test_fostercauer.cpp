// Foster and Cauer networks against exact rational continued fractions (GMP): ladders round-trip
// and long spectra stay stable.

#include "zth.h"
#include "zth_fixtures.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace auswertung;
using zth_test::Bauteil;

namespace {
// Exact Cauer ladder of a Foster network with rational R and τ.
std::vector<std::pair<mpq_class, mpq_class>> CauerExakt(
    const std::vector<std::pair<mpq_class, mpq_class>> &foster)
{
    const size_t n = foster.size();
    std::vector<mpq_class> D(n + 1, 0), N(n, 0);
    D[0] = 1;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = i + 1; k > 0; --k)
            D[k] += foster[i].second * D[k - 1];
    for (size_t i = 0; i < n; ++i) {
        std::vector<mpq_class> p(n, 0);
        p[0] = 1;
        size_t g = 0;
        for (size_t j = 0; j < n; ++j)
            if (j != i) {
                ++g;
                for (size_t k = g; k > 0; --k)
                    p[k] += foster[j].second * p[k - 1];
            }
        for (size_t k = 0; k < n; ++k)
            N[k] += foster[i].first * p[k];
    }
    std::vector<std::pair<mpq_class, mpq_class>> leiter; // (R, C)
    // Y = D/N: C = lead(D)/lead(N); D -= s·C·N; Z = N/D: R = lead(N)/lead(D); N -= R·D
    while (!N.empty()) {
        const mpq_class c = D.back() / N.back();
        for (size_t k = 0; k < N.size(); ++k)
            D[k + 1] -= c * N[k];
        D.pop_back();
        const mpq_class r = N.back() / D.back();
        for (size_t k = 0; k < D.size(); ++k)
            N[k] -= r * D[k];
        N.pop_back();
        leiter.emplace_back(r, c);
    }
    return leiter;
}
} // namespace

TEST(FosterCauer, ExactLaddersRoundTripAndLongSpectra)
{
    // Exact rational Foster networks: the ladder agrees with the continued fraction in rationals.
    for (const Bauteil &b : zth_test::Bauteile()) {
        std::vector<std::pair<mpq_class, mpq_class>> q;
        std::vector<FosterGlied> f;
        for (const auto &g : b.foster) {
            // The fixture's values are decimal: take the rational of the double itself.
            q.emplace_back(mpq_class(g.r), mpq_class(g.tau));
            f.push_back(g);
        }
        const auto exakt = CauerExakt(q);
        const CauerErgebnis c = FosterNachCauer(f);
        ASSERT_TRUE(c.ok) << c.meldung;
        ASSERT_EQ(c.glieder.size(), exakt.size());
        for (size_t k = 0; k < exakt.size(); ++k) {
            EXPECT_NEAR(c.glieder[k].r / exakt[k].first.get_d(), 1, 1e-13) << k;
            EXPECT_NEAR(c.glieder[k].c / exakt[k].second.get_d(), 1, 1e-13) << k;
        }
        double summeR = 0;
        for (const auto &g : c.glieder)
            summeR += g.r;
        EXPECT_NEAR(summeR, b.rth(), 1e-14); // Z(0) is kept by the transform
        const auto s = Strukturfunktionen(c.glieder);
        EXPECT_NEAR(s.summeR.back(), b.rth(), 1e-14);
    }
    // 4-stage Foster → Cauer → Foster
    const auto vier = zth_test::Bauteile()[1].foster;
    const CauerErgebnis c = FosterNachCauer(vier);
    ASSERT_TRUE(c.ok);
    const auto zurueck = CauerNachFoster(c.glieder);
    ASSERT_EQ(zurueck.size(), vier.size());
    for (size_t k = 0; k < vier.size(); ++k) {
        EXPECT_NEAR(zurueck[k].r / vier[k].r, 1, 1e-12) << k;
        EXPECT_NEAR(zurueck[k].tau / vier[k].tau, 1, 1e-12) << k;
    }
    // A 165-term spectrum (a dense grid over 7 decades) resolves at 50 and 100 digits alike or is
    // refused; when it resolves, the ladder reproduces the impedance.
    std::vector<FosterGlied> lang;
    for (int j = 0; j < 165; ++j)
        lang.push_back({ 1e-3 * (1 + 0.5 * std::sin(double(j))), 1e-6 * std::pow(10.0, 7.0 * j / 164) });
    const CauerErgebnis cl = FosterNachCauer(lang);
    std::printf("165 Glieder: %s\n", cl.ok ? "aufgelöst (50 und 100 Stellen gleich)" : cl.meldung.c_str());
    if (cl.ok) {
        for (double s : { 1e-1, 1.0, 1e2, 1e4, 1e6 })
            EXPECT_NEAR(CauerImpedanz(cl.glieder, s) / FosterImpedanz(lang, s), 1, 1e-9);
    } else {
        EXPECT_EQ(cl.meldung.rfind("Netzwerk nicht auflösbar", 0), 0u) << cl.meldung;
        EXPECT_TRUE(cl.glieder.empty());
    }
    // Refused input: a stage that is not positive
    EXPECT_FALSE(FosterNachCauer({ { 0.1, 1e-3 }, { -0.01, 1 } }).ok);
}
