// Do the 90 % intervals of Rth and T(0) hold the truth? Exact Foster networks of six families
// (among them the fastest stage at the first sample and a 20 s stage beyond a 10 s record), clean
// and with 40 noisy draws each: a clean interval must hold the exact Rth, noisy ones in at least
// 80 % of the draws, or Rth is declared not determined with a lower bound below the truth.
#include "zth.h"
#include "zth_fixtures.h"

#include <gtest/gtest.h>

namespace {

struct Familie {
    const char *name;
    zth_test::Bauteil bauteil;
    bool bestimmt; // whether a 10 s record determines Rth
};

std::vector<Familie> Familien()
{
    const auto b = zth_test::Bauteile();
    return {
        { "drei Stufen, langsamste 2 s", b[0], true },
        { "vier Stufen, langsamste 2 s", b[1], true },
        { "fünf Stufen, langsamste 1,8 s", b[2], true },
        { "schnellste Stufe beim ersten Wert (10 µs)",
            { { { 0.05, 1e-5 }, { 0.15, 0.01 }, { 0.30, 1.0 } }, 100, 40 }, true },
        { "τ = 20 s nach 10 s Aufzeichnung", { { { 0.10, 0.01 }, { 0.40, 20 } }, 100, 40 }, false },
        { "τ = 5 s, Rest 5 % nach 10 s", { { { 0.02, 5e-5 }, { 0.30, 0.5 }, { 0.18, 5.0 } }, 100, 40 },
            true },
    };
}

// The interval holds the exact value, or Rth is declared not determined and the lower bound lies
// below the truth.
bool haelt(const auswertung::ZthErgebnis &e, double rth)
{
    if (!e.rthBestimmt)
        return e.rthU90 <= rth && std::isinf(e.rthO90);
    return e.rthU90 <= rth && rth <= e.rthO90;
}

} // namespace

TEST(ZthAbdeckung, IntervalsHoldTheExactRthOnSixNetworkFamilies)
{
    const auto t = zth_test::Zeitbasis(181, 1e-5, 10); // 181 samples, 10 µs … 10 s
    for (const auto &f : Familien()) {
        SCOPED_TRACE(f.name);
        const double rth = f.bauteil.rth(), tj0 = f.bauteil.temperatur(0);
        auswertung::ZthOptionen o;
        o.leistung = f.bauteil.leistung;
        const auto sauber = auswertung::ZthAuswerten(t, zth_test::Messkurve(f.bauteil, t, 0, nullptr), o);
        ASSERT_TRUE(sauber.ok) << sauber.fehler;
        EXPECT_EQ(sauber.rthBestimmt, f.bestimmt);
        EXPECT_TRUE(haelt(sauber, rth))
            << sauber.rthGesamt << " [" << sauber.rthU90 << ", " << sauber.rthO90 << "]";
        EXPECT_LE(sauber.tj0U90, tj0);
        EXPECT_GE(sauber.tj0O90, tj0);

        std::mt19937_64 zufall(7);
        int rthGehalten = 0, tj0Gehalten = 0;
        for (int d = 0; d < 40; ++d) {
            const auto e = auswertung::ZthAuswerten(t, zth_test::Messkurve(f.bauteil, t, 0.05, &zufall), o);
            ASSERT_TRUE(e.ok) << e.fehler;
            EXPECT_EQ(e.rthBestimmt, f.bestimmt);
            rthGehalten += haelt(e, rth);
            tj0Gehalten += e.tj0U90 <= tj0 && tj0 <= e.tj0O90;
        }
        std::printf("Abdeckung %-45s Rth %2d/40  T(0) %2d/40  %s\n", f.name, rthGehalten, tj0Gehalten,
            f.bestimmt ? "" : "(Rth nicht bestimmt, untere Schranke)");
        EXPECT_GE(rthGehalten, 32);
        EXPECT_GE(tj0Gehalten, 32);
    }
}

TEST(ZthAbdeckung, ARecordTooShortIsDeclaredNotDetermined)
{
    // a single 2 s stage recorded to 1 s: the curve shows 39 % of Rth
    const zth_test::Bauteil b { { { 0.5, 2.0 } }, 100, 40 };
    const auto t = zth_test::Zeitbasis(181, 1e-5, 1);
    auswertung::ZthOptionen o;
    o.leistung = b.leistung;
    const auto e = auswertung::ZthAuswerten(t, zth_test::Messkurve(b, t, 0, nullptr), o);
    ASSERT_TRUE(e.ok);
    EXPECT_FALSE(e.rthBestimmt);
    EXPECT_LE(e.rthU90, b.zth(1.0) + 1e-9);
    EXPECT_GT(e.rthU90, 0.9 * b.zth(1.0));
    ASSERT_FALSE(e.warnungen.empty());
    bool gewarnt = false;
    for (const auto &w : e.warnungen)
        gewarnt = gewarnt || w.rfind("Rth nicht bestimmt", 0) == 0;
    EXPECT_TRUE(gewarnt);
}

TEST(ZthAbdeckung, FewerThanTwentyDrawsAreRefused)
{
    const auto b = zth_test::Bauteile()[0];
    const auto t = zth_test::Zeitbasis(181, 1e-5, 10);
    auswertung::ZthOptionen o;
    o.leistung = b.leistung;
    const auto T = zth_test::Messkurve(b, t, 0, nullptr);
    for (int n : { 1, 19 }) {
        o.bootstrap = n;
        const auto e = auswertung::ZthAuswerten(t, T, o);
        EXPECT_FALSE(e.ok);
        EXPECT_NE(e.fehler.find("mindestens 20"), std::string::npos) << e.fehler;
    }
    for (int n : { 0, 20 }) {
        o.bootstrap = n;
        const auto e = auswertung::ZthAuswerten(t, T, o);
        ASSERT_TRUE(e.ok) << n;
        EXPECT_LE(e.rthU90, e.rthGesamt);
        EXPECT_GE(e.rthO90, e.rthGesamt);
    }
}
