#include "lebensende.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

using namespace auswertung;

namespace {

// Deterministic normal noise for the synthetic trends (SplitMix64 + Box-Muller).
struct Rauschen {
    std::uint64_t s = 7;
    double gleich()
    {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return (double((z ^ (z >> 31)) >> 11) + 0.5) / 9007199254740992.0;
    }
    double normal(double sigma)
    {
        return sigma * std::sqrt(-2 * std::log(gleich())) * std::cos(6.283185307179586 * gleich());
    }
};

// A device stored every `abstand` cycles up to `bis`, its value reference · (1 + anstieg(z)/100),
// with relative noise `sigma` (%).
struct Reihe {
    std::vector<double> zyklen, werte;
};
Reihe erzeuge(double bis, double abstand, const std::function<double(double)> &anstieg, double sigma,
    double referenz = 1000.0, std::uint64_t saat = 7)
{
    Reihe r;
    Rauschen rausch { saat };
    for (double z = abstand; z <= bis; z += abstand) {
        r.zyklen.push_back(z);
        r.werte.push_back(referenz * (1.0 + (anstieg(z) + rausch.normal(sigma)) / 100.0));
    }
    return r;
}

} // namespace

// Hand-computed with r = 0.25 per block and h = 1.6 (all values binary fractions, exact in double):
// medians 0, 0.5, 0.25, −0.5, 0, 0.5, 1.75, 2.5 give S = 0, 0.25, 0, 0, 0.25, 0.5, 1.5, 2.0: resets at
// blocks 2 and 3, alarm at block 7, change point block 3. The same series fed value by value, with
// blocks 100 000 cycles apart so that r per 100 000 cycles is r per block.
TEST(Lebensende, DriftCusumHandComputed)
{
    const std::vector<double> m { 0, 0.5, 0.25, -0.5, 0, 0.5, 1.75, 2.5 };
    const std::vector<double> erwartet { 0, 0.25, 0, 0, 0.25, 0.5, 1.5, 2.0 };
    EXPECT_EQ(DriftCusum(m, std::vector<double>(m.size(), 0.25)), erwartet);
    // Without allowance S is the rise over the running minimum.
    EXPECT_EQ(DriftCusum({ 1, 3, 2, 0, 4 }, { 0 }), (std::vector<double> { 0, 2, 1, 0, 4 }));

    LebensendeOptionen opt;
    opt.referenz = 1024.0;
    opt.einlaufZyklen = 0;
    opt.blockWerte = 10;
    opt.blockZyklen = 0;
    opt.rProzentJe100k = 0.25;
    opt.hProzent = 1.6;
    opt.grenzeProzent = 5;
    std::vector<double> zyklen, werte;
    for (size_t b = 0; b < m.size(); ++b)
        for (int k = 0; k < 10; ++k) {
            zyklen.push_back(1 + 100000.0 * double(b) + k);
            werte.push_back(1024.0 * (1.0 + m[b] / 100.0));
        }
    const auto e = BewerteLebensende(zyklen, werte, opt);
    ASSERT_EQ(e.bloecke.size(), m.size());
    for (size_t b = 0; b < m.size(); ++b) {
        EXPECT_NEAR(e.bloecke[b].median, m[b], 1e-12) << b;
        EXPECT_NEAR(e.bloecke[b].cusum, erwartet[b], 1e-9) << b;
    }
    EXPECT_EQ(e.zustand, LebensendeZustand::Verschleiss);
    ASSERT_TRUE(e.beginn && e.alarm);
    EXPECT_DOUBLE_EQ(*e.beginn, e.bloecke[3].zyklus);
    EXPECT_DOUBLE_EQ(*e.alarm, e.bloecke[7].bis);

    // One block less: S peaks at 1.5 ≤ h, no alarm.
    zyklen.resize(70);
    werte.resize(70);
    EXPECT_EQ(BewerteLebensende(zyklen, werte, opt).zustand, LebensendeZustand::Gesund);
}

// A healthy device with noise of 0.3 % per value: one value at +6 % (or several spikes spread out,
// and stored zeros) leaves it healthy, blocks and S included.
TEST(Lebensende, SpikesAndMissingValuesChangeNothing)
{
    const auto gesund = [](double z) { return 0.8 * z / 100000.0; };
    const Reihe basis = erzeuge(200000, 50, gesund, 0.3);
    const LebensendeOptionen opt;
    const auto ohne = BewerteLebensende(basis.zyklen, basis.werte, opt);
    EXPECT_EQ(ohne.zustand, LebensendeZustand::Gesund);
    EXPECT_TRUE(ohne.fehler.empty());

    for (size_t stelle : { size_t(150), size_t(2000), basis.werte.size() - 3 }) {
        Reihe r = basis;
        r.werte[stelle] *= 1.06;
        const auto e = BewerteLebensende(r.zyklen, r.werte, opt);
        EXPECT_EQ(e.zustand, LebensendeZustand::Gesund) << stelle;
        EXPECT_FALSE(e.alarm) << stelle;
    }
    Reihe r = basis;
    for (size_t i = 100; i < r.werte.size(); i += 97)
        r.werte[i] *= 1.08;
    for (size_t i = 55; i < r.werte.size(); i += 31)
        r.werte[i] = 0;
    const auto e = BewerteLebensende(r.zyklen, r.werte, opt);
    EXPECT_EQ(e.zustand, LebensendeZustand::Gesund);
    EXPECT_GT(e.fehlend, 100);
    EXPECT_EQ(e.werte + e.fehlend, int(r.werte.size()));
}

// Bond wires lift one by one: one step of +1 % stays below h = 1.5 %, three steps within a few
// thousand cycles alarm, with the change point within a few blocks before the first step.
TEST(Lebensende, OneStepNoAlarmSeriesOfStepsAlarms)
{
    const LebensendeOptionen opt;
    const auto eineStufe = [](double z) { return z >= 60000 ? 1.0 : 0.0; };
    EXPECT_EQ(BewerteLebensende(
                  erzeuge(150000, 50, eineStufe, 0.3).zyklen, erzeuge(150000, 50, eineStufe, 0.3).werte, opt)
                  .zustand,
        LebensendeZustand::Gesund);

    const auto stufen = [](double z) { return 1.0 * (z >= 60000) + 1.0 * (z >= 64000) + 1.0 * (z >= 68000); };
    const Reihe r = erzeuge(100000, 50, stufen, 0.3);
    const auto e = BewerteLebensende(r.zyklen, r.werte, opt);
    EXPECT_EQ(e.zustand, LebensendeZustand::Verschleiss);
    ASSERT_TRUE(e.beginn && e.alarm);
    EXPECT_LT(*e.beginn, 60000);
    EXPECT_GT(*e.beginn, 50000); // the last block with S = 0: noise keeps S above 0 now and then
    EXPECT_GT(*e.alarm, 64000);
    EXPECT_LT(*e.alarm, 70000);
    EXPECT_NE(LebensendeText(e).find("Verschleiß ab Zyklus "), std::string::npos);
}

// An exact quadratic rise from cycle 20 000 that reaches +5 % at cycle 60 000: evaluated at 52 000
// the forecast meets 60 000 to within one block (1 000 cycles here); the bootstrap alone (model-error
// factors of 1) gives an interval that narrow, with the model error the interval is the band of the
// cycles still to go, 0.2 to 1.6 times the forecast's from the last stored cycle. The full series
// ends with two blocks at or above the limit.
TEST(Lebensende, ForecastOfExactQuadraticAndEnd)
{
    const double t0 = 20000, tc = 60000, k = 5.0 / ((tc - t0) * (tc - t0));
    const auto anstieg = [&](double z) { return z > t0 ? k * (z - t0) * (z - t0) : 0.0; };
    LebensendeOptionen opt;
    opt.referenz = 1000.0;
    opt.blockZyklen = 900; // 10 values 100 cycles apart: blocks of 1 000 cycles
    opt.restFaktorU90 = opt.restFaktorO90 = 1.0;
    const Reihe teil = erzeuge(52000, 100, anstieg, 0.0);
    const auto e = BewerteLebensende(teil.zyklen, teil.werte, opt);
    ASSERT_EQ(e.zustand, LebensendeZustand::Verschleiss);
    ASSERT_TRUE(e.prognose && e.prognoseU90 && e.prognoseO90);
    EXPECT_NEAR(*e.prognose, tc, 1000);
    EXPECT_LE(*e.prognoseU90, *e.prognose + 1);
    EXPECT_GE(*e.prognoseO90, *e.prognose - 1);
    EXPECT_NEAR(*e.prognoseU90, tc, 1000);
    EXPECT_NEAR(*e.prognoseO90, tc, 1000);
    EXPECT_FALSE(e.grenzeErreicht);

    LebensendeOptionen mitModellfehler = opt;
    mitModellfehler.restFaktorU90 = 0.2;
    mitModellfehler.restFaktorO90 = 1.6;
    const auto m = BewerteLebensende(teil.zyklen, teil.werte, mitModellfehler);
    ASSERT_TRUE(m.prognose && m.prognoseU90 && m.prognoseO90);
    EXPECT_EQ(m.letzterZyklus, 52000);
    EXPECT_EQ(*m.prognose, *e.prognose);
    EXPECT_NEAR(*m.prognoseU90, 52000 + 0.2 * (*m.prognose - 52000), 1e-6);
    EXPECT_NEAR(*m.prognoseO90, 52000 + 1.6 * (*m.prognose - 52000), 1e-6);

    const Reihe ganz = erzeuge(70000, 100, anstieg, 0.0);
    const auto ende = BewerteLebensende(ganz.zyklen, ganz.werte, opt);
    EXPECT_EQ(ende.zustand, LebensendeZustand::Ende);
    ASSERT_TRUE(ende.grenzeErreicht);
    EXPECT_NEAR(*ende.grenzeErreicht, tc, 1000);
    EXPECT_EQ(LebensendeText(ende).rfind("Lebensende bei Zyklus ", 0), 0u);

    // Quadratic fit and crossing by themselves: exact data, exact roots.
    const LebensendeFit f = QuadratFit({ 0, 1, 2, 3 }, { 1, 2, 5, 10 }, 0); // 1 + x²
    EXPECT_NEAR(f.a, 1, 1e-12);
    EXPECT_NEAR(f.b, 0, 1e-12);
    EXPECT_NEAR(f.c, 1, 1e-12);
    EXPECT_NEAR(*FitKreuzung(f, 17, 0), 4, 1e-12);
    // A falling series: the linear term is held at 0, and a flat fit never reaches the limit.
    const LebensendeFit fallend = QuadratFit({ 0, 1, 2 }, { 2, 1, 0 }, 0);
    EXPECT_GE(fallend.b, 0);
    EXPECT_FALSE(FitKreuzung(LebensendeFit { 0, 1, 0, 0 }, 5, 0));
    // A rise that bends down (a bond-wire step early in the fit) is held to its straight line, which
    // reaches the limit: y = 1 + x by least squares, +5 at x = 4.
    const LebensendeFit flacher = QuadratFit({ 0, 1, 2, 3 }, { 0, 3, 4, 3 }, 0);
    EXPECT_NEAR(flacher.a, 1, 1e-12);
    EXPECT_NEAR(flacher.b, 1, 1e-12);
    EXPECT_EQ(flacher.c, 0);
    EXPECT_NEAR(*FitKreuzung(flacher, 5, 0), 4, 1e-12);
}

// A device whose value reaches the limit at a healthy drift rate (0.6 % per 100 000 cycles, below
// the allowance r) never alarms, and yet ends as "Lebensende" at its crossing (+5 % at 833 333,
// within two blocks of 10 000 cycles: the rise per block is about the noise of a block median): the
// end does not wait for the CUSUM.
TEST(Lebensende, LimitReachedWithoutAlarmIsLebensende)
{
    LebensendeOptionen opt;
    opt.referenz = 1000.0;
    const Reihe r = erzeuge(1000000, 1000, [](double z) { return 0.6 * z / 100000.0; }, 0.1);
    const auto e = BewerteLebensende(r.zyklen, r.werte, opt);
    EXPECT_EQ(e.zustand, LebensendeZustand::Ende);
    EXPECT_FALSE(e.alarm);
    EXPECT_FALSE(e.beginn);
    ASSERT_TRUE(e.grenzeErreicht);
    EXPECT_NEAR(*e.grenzeErreicht, 833333, 20000);
    EXPECT_EQ(LebensendeText(e).rfind("Lebensende bei Zyklus ", 0), 0u);
}

// Without a reference the run-in median is used: the first half of the run-in (settling at +1 %)
// does not count, the second half (at 980) gives the reference; a 0 reference counts as none.
TEST(Lebensende, MissingReferenceFallsBackToRunInMedian)
{
    std::vector<double> zyklen, werte;
    for (int z = 10; z <= 20000; z += 10) {
        zyklen.push_back(z);
        werte.push_back(z < 2500 ? 989.8 : (z % 20 ? 979.0 : 981.0));
    }
    for (std::optional<double> ref : { std::optional<double>(), std::optional<double>(0.0) }) {
        LebensendeOptionen opt;
        opt.referenz = ref;
        const auto e = BewerteLebensende(zyklen, werte, opt);
        EXPECT_TRUE(e.referenzAusEinlauf);
        EXPECT_DOUBLE_EQ(e.referenz, 980.0);
        EXPECT_EQ(e.zustand, LebensendeZustand::Gesund);
    }
    LebensendeOptionen opt;
    opt.referenz = 970.0;
    const auto e = BewerteLebensende(zyklen, werte, opt);
    EXPECT_FALSE(e.referenzAusEinlauf);
    EXPECT_DOUBLE_EQ(e.referenz, 970.0);

    EXPECT_FALSE(BewerteLebensende({}, {}, {}).fehler.empty());
    EXPECT_FALSE(BewerteLebensende({ 1, 2 }, { 0, 0 }, {}).fehler.empty());
    EXPECT_FALSE(BewerteLebensende({ 1, 2 }, { 1 }, {}).fehler.empty());
}
