// The thermal evaluation against exact references: NNLS by its optimality conditions and by
// exhaustive search, the Cauer ladder by exact rational continued fractions (GMP), Rth and Zth of
// synthetic Foster devices, the √t fit on the closed form of the semi-infinite body.

#include "nnls.h"
#include "zth.h"
#include "zth_fixtures.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace auswertung;
using zth_test::Bauteil;

namespace {

// Optimality of min ‖Ax − b‖, x ≥ 0: x ≥ 0, w = Aᵀ(b − Ax) ≤ tol where x = 0, |w| ≤ tol where x > 0.
void PruefeOptimal(const Eigen::MatrixXd &A, const Eigen::VectorXd &b, const Eigen::VectorXd &x, double tol)
{
    const Eigen::VectorXd w = A.transpose() * (b - A * x);
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        ASSERT_GE(x(j), 0.0);
        if (x(j) > 0)
            EXPECT_LE(std::abs(w(j)), tol) << "j=" << j;
        else
            EXPECT_LE(w(j), tol) << "j=" << j;
    }
}

} // namespace

TEST(Nnls, OptimalityConditionsAndExhaustiveSearch)
{
    std::mt19937_64 zufall(7);
    std::normal_distribution<double> normal;
    for (int fall = 0; fall < 40; ++fall) {
        const int m = 8 + fall % 7, n = 2 + fall % 7;
        Eigen::MatrixXd A(m, n);
        Eigen::VectorXd b(m);
        for (int i = 0; i < m; ++i) {
            b(i) = normal(zufall);
            for (int j = 0; j < n; ++j)
                A(i, j) = normal(zufall);
        }
        const NnlsErgebnis e = Nnls(A, b);
        ASSERT_TRUE(e.konvergiert);
        PruefeOptimal(A, b, e.x, 1e-10);
        // The convex problem has one minimum: the best feasible unconstrained solve over all
        // column subsets is it.
        double beste = b.squaredNorm();
        for (int maske = 1; maske < (1 << n); ++maske) {
            std::vector<int> s;
            for (int j = 0; j < n; ++j)
                if (maske & (1 << j))
                    s.push_back(j);
            Eigen::MatrixXd As(m, Eigen::Index(s.size()));
            for (size_t k = 0; k < s.size(); ++k)
                As.col(Eigen::Index(k)) = A.col(s[k]);
            const Eigen::VectorXd z = As.colPivHouseholderQr().solve(b);
            if ((z.array() >= 0).all())
                beste = std::min(beste, (As * z - b).squaredNorm());
        }
        EXPECT_NEAR((A * e.x - b).squaredNorm(), beste, 1e-9 * (1 + beste)) << "fall " << fall;
        // A warm start from any passive set reaches the same minimum.
        const NnlsErgebnis w = Nnls(A, b, { 0, n - 1 });
        EXPECT_NEAR((A * w.x - b).squaredNorm(), beste, 1e-9 * (1 + beste));
    }
    // Ill-conditioned exponential columns, as in the spectrum: still optimal.
    const auto t = zth_test::Zeitbasis(250);
    const auto tau = TauGitter(1e-6, 10, 24);
    Eigen::MatrixXd A(250, Eigen::Index(tau.size()));
    Eigen::VectorXd b(250);
    for (int i = 0; i < 250; ++i) {
        b(i) = zth_test::Bauteile()[1].zth(t[size_t(i)]);
        for (size_t j = 0; j < tau.size(); ++j)
            A(i, Eigen::Index(j)) = -std::expm1(-t[size_t(i)] / tau[j]);
    }
    const NnlsErgebnis e = Nnls(A, b);
    EXPECT_TRUE(e.konvergiert);
    PruefeOptimal(A, b, e.x, 1e-9);
    EXPECT_LT((A * e.x - b).norm(), 1e-4 * b.norm()); // the grid misses the exact τ by a little
}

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

TEST(Zth, SquareRootOfTimeOnTheSemiInfiniteBody)
{
    // T = T0 − k·√t exactly: the fit returns T0 and k.
    const auto t = zth_test::Zeitbasis(250, 1e-6, 1e-2);
    std::vector<double> T;
    for (double x : t)
        T.push_back(151.25 - 37.5 * std::sqrt(x));
    double a = 0, b = 0;
    ASSERT_TRUE(WurzelTFit(t, T, 1e-4, 5e-3, a, b));
    EXPECT_NEAR(a, 151.25, 1e-9);
    EXPECT_NEAR(b, -37.5, 1e-7);
    EXPECT_FALSE(WurzelTFit(t, T, 2e-3, 2.0001e-3, a, b));
}

TEST(Zth, NoiseFreeDevices)
{
    const auto t = zth_test::Zeitbasis();
    for (const Bauteil &b : zth_test::Bauteile()) {
        ZthOptionen o;
        o.leistung = b.leistung;
        o.ab = 30e-6;
        o.bootstrap = 0;
        const ZthErgebnis e = ZthAuswerten(t, zth_test::Messkurve(b, t, 0, nullptr), o);
        ASSERT_TRUE(e.ok) << e.fehler;
        EXPECT_NEAR(e.rthGesamt / b.rth(), 1, 0.005) << b.foster.size();
        EXPECT_NEAR(e.zthEnde / b.zth(10), 1, 0.001);
        EXPECT_NEAR(e.tj0, b.temperatur(0), 0.005 * b.leistung * b.rth());
        EXPECT_NEAR(e.tRef, b.tUmgebung, 0.005 * b.leistung * b.rth());
        EXPECT_FALSE(e.naeherungsweise);
        ASSERT_TRUE(e.cauer.ok) << e.cauer.meldung;
        EXPECT_NEAR(e.struktur.summeR.back(), e.rthGesamt, 1e-9 * e.rthGesamt);
        std::printf("Stufen %zu: Rth %.6f exakt %.6f (%+.4f %%), Zth(10 s) %+.4f %%, T(0) %+.4f K, "
                    "√t %+.4f K, Terme %d, extrapoliert %.4f\n",
            b.foster.size(), e.rthGesamt, b.rth(), 100 * (e.rthGesamt / b.rth() - 1),
            100 * (e.zthEnde / b.zth(10) - 1), e.tj0 - b.temperatur(0), e.tj0Wurzel - b.temperatur(0),
            e.terme, e.extrapoliertAnteil);
    }
}

TEST(Zth, NoisyStoredCurvesWithTransient)
{
    // 0.05 K noise, rounded to 0.1 K, an electrical transient before 30 µs cut off: Rth within 1 %
    // in at least 95 % of 200 draws, and the 90 % interval covers the exact value in about 90 %.
    const Bauteil b = zth_test::Bauteile()[1];
    const auto t = zth_test::Zeitbasis();
    std::mt19937_64 zufall(20261214);
    const int draws = 200;
    int innerhalb = 0, abgedeckt = 0, t0Abgedeckt = 0;
    double schlechteste = 0, summe = 0, summe2 = 0, breite = 0, t0summe = 0, t0summe2 = 0, t0breite = 0;
    for (int k = 0; k < draws; ++k) {
        ZthOptionen o;
        o.leistung = b.leistung;
        o.ab = 30e-6;
        o.seed = unsigned(k + 1);
        const ZthErgebnis e = ZthAuswerten(t, zth_test::Messkurve(b, t, 0.05, &zufall, 30e-6), o);
        ASSERT_TRUE(e.ok) << e.fehler;
        const double fehler = e.rthGesamt / b.rth() - 1;
        schlechteste = std::max(schlechteste, std::abs(fehler));
        summe += fehler;
        summe2 += fehler * fehler;
        breite += (e.rthO90 - e.rthU90) / b.rth();
        const double t0fehler = e.tj0 - b.temperatur(0);
        t0summe += t0fehler;
        t0summe2 += t0fehler * t0fehler;
        t0breite += e.tj0O90 - e.tj0U90;
        innerhalb += std::abs(fehler) <= 0.01;
        abgedeckt += e.rthU90 <= b.rth() && b.rth() <= e.rthO90;
        t0Abgedeckt += e.tj0U90 <= b.temperatur(0) && b.temperatur(0) <= e.tj0O90;
    }
    std::printf("innerhalb 1 %%: %d/%d, Intervall Rth deckt %d/%d, T(0) %d/%d, größte Abweichung %.3f %%\n",
        innerhalb, draws, abgedeckt, draws, t0Abgedeckt, draws, 100 * schlechteste);
    std::printf("Rth: mittlere Abweichung %+.3f %%, Streuung %.3f %%, mittlere Intervallbreite %.3f %%; "
                "T(0): %+.3f K, Streuung %.3f K, Breite %.3f K\n",
        100 * summe / draws, 100 * std::sqrt(summe2 / draws - summe * summe / draws / draws),
        100 * breite / draws, t0summe / draws,
        std::sqrt(t0summe2 / draws - t0summe * t0summe / draws / draws), t0breite / draws);
    EXPECT_GE(innerhalb, 190);
    EXPECT_GE(abgedeckt, 160);
    EXPECT_LE(abgedeckt, 198); // an interval that always covers says nothing
    EXPECT_GE(t0Abgedeckt, 160);
}

TEST(Zth, PulseKernelAndRefusedCurves)
{
    // A cycling curve after a load pulse of 0.5 s: with the pulse kernel the total comes back.
    const Bauteil b = zth_test::Bauteile()[0];
    const auto t = zth_test::Zeitbasis();
    const double tOn = 0.5;
    std::vector<double> T;
    for (double x : t) {
        double v = b.tUmgebung;
        for (const auto &g : b.foster)
            v += b.leistung * g.r * -std::expm1(-tOn / g.tau) * std::exp(-x / g.tau);
        T.push_back(v);
    }
    ZthOptionen o;
    o.leistung = b.leistung;
    o.ab = 30e-6;
    o.puls = tOn;
    o.bootstrap = 0;
    const ZthErgebnis e = ZthAuswerten(t, T, o);
    ASSERT_TRUE(e.ok) << e.fehler;
    EXPECT_TRUE(e.naeherungsweise);
    EXPECT_NEAR(e.rthGesamt / b.rth(), 1, 0.02);
    o.puls = 0; // read as a step response, the slow stage is underestimated by far
    EXPECT_LT(ZthAuswerten(t, T, o).rthGesamt / b.rth(), 0.9);

    struct Fall {
        std::vector<double> t, T;
        double p;
        const char *anfang;
    };
    std::vector<double> kurzT(t.begin(), t.begin() + 19), kurzW(19, 50.0);
    std::vector<double> steigend;
    for (double x : t)
        steigend.push_back(40 + std::log10(x / 1e-6));
    const Fall faelle[] = {
        { t, T, 0, "Die Leistung" },
        { t, T, -5, "Die Leistung" },
        { kurzT, kurzW, 10, "Zu wenige verwertbare Werte: 19" },
        { t, steigend, 10, "Die Kurve fällt nicht" },
    };
    for (const auto &f : faelle) {
        ZthOptionen of;
        of.leistung = f.p;
        const ZthErgebnis r = ZthAuswerten(f.t, f.T, of);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.fehler.rfind(f.anfang, 0), 0u) << r.fehler;
    }
    // samples before --ab do not count
    ZthOptionen spaet;
    spaet.leistung = 10;
    spaet.ab = 9.5;
    EXPECT_EQ(ZthAuswerten(t, T, spaet).fehler.rfind("Zu wenige", 0), 0u);
}
