// The thermal evaluation against exact references: Rth and Zth of synthetic Foster devices, the
// √t fit on the closed form of the semi-infinite body, noisy stored curves and refused ones. NNLS
// and the Foster–Cauer conversion have files of their own (test_nnls.cpp, test_fostercauer.cpp).

#include "zth.h"
#include "zth_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace auswertung;
using zth_test::Bauteil;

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
