#include "lebensende.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <algorithm>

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

namespace {

// Feeds a series value by value and records whether the state was ever "Verschleiß" (an alarm that
// a later block takes back still was one on the bench's screen).
struct Verlauf {
    bool jeVerschleiss = false;
    std::optional<double> alarm;
    LebensendeErgebnis schluss;
};
Verlauf verfolgen(const Reihe &r, const LebensendeOptionen &opt)
{
    Verlauf v;
    LebensendeVerfolgung f(opt);
    for (size_t i = 0; i < r.zyklen.size(); ++i)
        if (f.Hinzufuegen(r.zyklen[i], r.werte[i])) {
            const auto e = f.Ergebnis();
            if (e.zustand == LebensendeZustand::Verschleiss && !v.jeVerschleiss) {
                v.jeVerschleiss = true;
                v.alarm = e.alarm;
            }
        }
    v.schluss = f.Ergebnis();
    return v;
}

} // namespace

// Flat Rth series with 1 to 3 % noise per value (limit +20 %), short and long, densely and sparsely
// stored: never "Verschleiß", never "Lebensende"; the scatter the detector reports is the one put in.
TEST(Lebensende, FlatNoisyRthNeverAlarms)
{
    struct Fall {
        double bis, abstand, sigma;
    };
    const Fall faelle[] = { { 2000, 1, 1.0 }, { 20000, 10, 2.0 }, { 300000, 100, 1.5 }, { 2000000, 200, 3.0 },
        { 60000, 5, 1.2 } };
    for (const Fall &f : faelle)
        for (std::uint64_t saat : { 3u, 11u, 29u }) {
            LebensendeOptionen opt;
            opt.grenzeProzent = 20;
            if (saat == 11u)
                opt.referenz = 0.25;
            const Reihe r = erzeuge(f.bis, f.abstand, [](double) { return 0.0; }, f.sigma, 0.25, saat);
            const Verlauf v = verfolgen(r, opt);
            EXPECT_FALSE(v.jeVerschleiss) << f.bis << " " << f.sigma << " " << saat << " alarm " << v.alarm.value_or(-1);
            EXPECT_EQ(v.schluss.zustand, LebensendeZustand::Gesund) << f.bis << " " << saat;
            EXPECT_TRUE(v.schluss.spruenge.empty()) << f.bis << " " << saat;
            EXPECT_NEAR(v.schluss.rauschenProzent, f.sigma, 0.15 * f.sigma) << f.bis;
        }
}

// A step that stays flat (bond wires) is a step: "Sprung um 3,0 % bei Zyklus …" at the step, no
// wear-out and no forecast, flat or on a healthy drift; a step over the limit ends the device.
TEST(Lebensende, StepGivesSprungAndNoForecast)
{
    struct Fall {
        double bis, abstand, bei, drift; // drift: % over the test
    };
    const Fall faelle[] = { { 300000, 100, 150000, 0.0 }, { 300000, 50, 150000, 1.2 }, { 4000, 1, 2500, 0.5 },
        { 2000000, 200, 600000, 1.0 } };
    for (const Fall &f : faelle) {
        const auto anstieg = [&](double z) { return f.drift * z / f.bis + (z >= f.bei ? 3.0 : 0.0); };
        const Reihe r = erzeuge(f.bis, f.abstand, anstieg, 0.3);
        LebensendeOptionen opt;
        opt.referenz = 1000.0;
        const Verlauf v = verfolgen(r, opt);
        EXPECT_FALSE(v.jeVerschleiss) << f.bei << " alarm " << v.alarm.value_or(-1);
        const auto &e = v.schluss;
        EXPECT_EQ(e.zustand, LebensendeZustand::Gesund) << f.bei;
        EXPECT_FALSE(e.prognose);
        ASSERT_EQ(e.spruenge.size(), 1u) << f.bei << ": " << LebensendeText(e);
        EXPECT_NEAR(e.spruenge[0].prozent, 3.0, 0.4) << f.bei;
        // within one block of the step (a block is at most 1/32 of the series)
        EXPECT_NEAR(e.spruenge[0].zyklus, f.bei, f.bis / 32) << f.bei;
        char sprung[64];
        std::snprintf(sprung, sizeof sprung, "gesund; Sprung um %.1f %% bei Zyklus %lld", e.spruenge[0].prozent,
            std::llround(e.spruenge[0].zyklus));
        std::string erwartet = sprung;
        std::replace(erwartet.begin(), erwartet.end(), '.', ',');
        EXPECT_EQ(LebensendeText(e), erwartet);
        EXPECT_EQ(LebensendeKurztext(e), "Sprung");
    }
    // Over the limit in one step: "Lebensende" at the step, bracketed by the looks around it.
    LebensendeOptionen opt;
    opt.referenz = 1000.0;
    const Reihe r = erzeuge(200000, 100, [](double z) { return z >= 120000 ? 6.0 : 0.0; }, 0.3);
    const auto e = BewerteLebensende(r.zyklen, r.werte, opt);
    EXPECT_EQ(e.zustand, LebensendeZustand::Ende);
    ASSERT_TRUE(e.grenzeErreicht && e.letzterUnter);
    EXPECT_EQ(*e.grenzeErreicht, 120000);
    EXPECT_EQ(*e.letzterUnter, 119900);
    EXPECT_FALSE(e.prognose);
}

// Nothing to judge is never "gesund": one value, five values (rising 47 %, without a reference),
// no values at all: "zu wenig Daten (noch N Werte)" with the number still needed.
TEST(Lebensende, NothingToJudgeIsZuWenigDaten)
{
    const LebensendeOptionen opt;
    const auto eins = BewerteLebensende({ 100 }, { 1000 }, opt);
    EXPECT_EQ(eins.zustand, LebensendeZustand::ZuWenigDaten);
    EXPECT_EQ(eins.fehlendeWerte, opt.mindestWerte - 1);
    EXPECT_EQ(LebensendeText(eins), "zu wenig Daten (noch " + std::to_string(opt.mindestWerte - 1) + " Werte)");
    EXPECT_EQ(LebensendeKurztext(eins), "zu wenig Daten");

    const auto fuenf = BewerteLebensende({ 1000, 2000, 3000, 4000, 5000 }, { 1000, 1100, 1200, 1350, 1470 }, opt);
    EXPECT_EQ(fuenf.zustand, LebensendeZustand::ZuWenigDaten);
    EXPECT_GT(fuenf.fehlendeWerte, 0);

    const auto keine = BewerteLebensende({}, {}, opt);
    EXPECT_EQ(keine.zustand, LebensendeZustand::ZuWenigDaten);
    EXPECT_EQ(keine.werte, 0);
    EXPECT_FALSE(BewerteLebensende({ 1, 2 }, { 1 }, {}).fehler.empty());

    // The verdict comes with enough values, whatever their cycles: 48 values one cycle apart.
    const Reihe r = erzeuge(opt.mindestWerte, 1, [](double) { return 0.0; }, 0.2);
    EXPECT_EQ(BewerteLebensende(r.zyklen, r.werte, opt).zustand, LebensendeZustand::Gesund);
    const Reihe kurz = erzeuge(opt.mindestWerte - 1, 1, [](double) { return 0.0; }, 0.2);
    EXPECT_EQ(BewerteLebensende(kurz.zyklen, kurz.werte, opt).zustand, LebensendeZustand::ZuWenigDaten);
}

// An accelerated test: the forward voltage wears out from cycle 1 500 and crosses +5 % near 4 400,
// stored every 5 cycles with 0.3 % noise. The detector is not blind in its first 5 000 cycles: it
// flags the device at least 10 % before the crossing and ends it within 2 % of it; the forecast
// lies after the last stored cycle and after the onset, its interval around it with a width.
TEST(Lebensende, AcceleratedWearOutBefore5000IsFlaggedAndEnded)
{
    const double t0 = 1500, tc = 4400;
    const auto anstieg = [&](double z) { return z > t0 ? 5.0 * std::pow((z - t0) / (tc - t0), 2) : 0.0; };
    LebensendeOptionen opt;
    opt.referenz = 1000.0;
    const Reihe r = erzeuge(5000, 5, anstieg, 0.3);
    const Verlauf v = verfolgen(r, opt);
    ASSERT_TRUE(v.alarm);
    EXPECT_LT(*v.alarm, 0.9 * tc);
    const auto &e = v.schluss;
    EXPECT_EQ(e.zustand, LebensendeZustand::Ende);
    ASSERT_TRUE(e.grenzeErreicht && e.letzterUnter);
    EXPECT_NEAR(*e.grenzeErreicht, tc, 0.02 * tc);
    EXPECT_LT(*e.letzterUnter, *e.grenzeErreicht);
    EXPECT_FALSE(e.prognose); // an ended device has its end, not a forecast
    EXPECT_EQ(LebensendeKurztext(e), "Ende " + std::to_string(std::llround(*e.grenzeErreicht)));

    // The forecast as it stood at 3 900 cycles.
    Reihe teil = r;
    const size_t n = size_t(std::upper_bound(r.zyklen.begin(), r.zyklen.end(), 3900.0) - r.zyklen.begin());
    teil.zyklen.resize(n);
    teil.werte.resize(n);
    const auto p = BewerteLebensende(teil.zyklen, teil.werte, opt);
    ASSERT_EQ(p.zustand, LebensendeZustand::Verschleiss) << LebensendeText(p);
    ASSERT_TRUE(p.prognose && p.prognoseU90 && p.prognoseO90 && p.beginn);
    EXPECT_GT(*p.prognoseU90, p.letzterZyklus);
    EXPECT_GT(*p.prognose, *p.prognoseU90);
    EXPECT_GT(*p.prognoseO90, *p.prognose);
    EXPECT_GT(*p.prognose, *p.beginn);
    EXPECT_NEAR(*p.prognose, tc, 0.1 * tc);
}

// The end rule by itself: the majority of a window of values at or above the limit (noise-free
// values: a window of 9), a spike or two never end a device; the end is the first look at or above
// the limit, the look before it is the last below.
TEST(Lebensende, EndIsTheMajorityOfAWindowWithItsBracket)
{
    LebensendeOptionen opt;
    opt.referenz = 100.0;
    std::vector<double> z, w;
    for (int i = 1; i <= 200; ++i) {
        z.push_back(10.0 * i);
        w.push_back(i == 50 || i == 53 ? 110.0 : (i >= 150 ? 106.0 : 100.0)); // spikes at 500 and 530, over from 1 500
    }
    const auto e = BewerteLebensende(z, w, opt);
    EXPECT_EQ(e.zustand, LebensendeZustand::Ende);
    EXPECT_EQ(e.endeFenster, 9);
    ASSERT_TRUE(e.grenzeErreicht && e.letzterUnter);
    EXPECT_EQ(*e.grenzeErreicht, 1500);
    EXPECT_EQ(*e.letzterUnter, 1490);
    EXPECT_FALSE(e.alarm && *e.alarm < 1500);
    // Independent of the verdict's minimum data: twelve values with a reference end as well.
    const auto kurz = BewerteLebensende(
        { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, { 100, 100, 100, 100, 100, 100, 107, 108, 107, 106, 109, 108 }, opt);
    EXPECT_EQ(kurz.zustand, LebensendeZustand::Ende);
    EXPECT_EQ(kurz.grenzeErreicht.value_or(-1), 7);
    EXPECT_EQ(kurz.letzterUnter.value_or(-1), 6);
}

// The device's end over its quantities: the earliest end among the chosen ones; an unchosen
// quantity's end does not count; with none chosen there is no end.
TEST(Lebensende, DeviceEndIsTheEarliestChosenQuantity)
{
    auto ende = [](double bei, double davor) {
        LebensendeErgebnis e;
        e.zustand = LebensendeZustand::Ende;
        e.grenzeErreicht = bei;
        e.letzterUnter = davor;
        return e;
    };
    LebensendeErgebnis gesund;
    gesund.zustand = LebensendeZustand::Gesund;
    const std::vector<LebensendeErgebnis> e { ende(9850, 9840), gesund, ende(9700, 9690), ende(10360, 10350) };
    struct Fall {
        std::vector<bool> wahl;
        bool ende;
        double zyklus, davor;
        int groesse;
    };
    const Fall faelle[] = {
        { { true, true, false, true }, true, 9850, 9840, 0 },
        { { true, true, true, true }, true, 9700, 9690, 2 },
        { { false, true, false, true }, true, 10360, 10350, 3 },
        { { false, true, false, false }, false, 0, 0, -1 },
        { { false, false, false, false }, false, 0, 0, -1 },
        { {}, false, 0, 0, -1 },
    };
    for (const Fall &f : faelle) {
        const GeraetLebensende g = EntscheideGeraetLebensende(e, f.wahl);
        EXPECT_EQ(g.ende, f.ende);
        EXPECT_EQ(g.zyklus, f.zyklus);
        EXPECT_EQ(g.letzterUnter, f.davor);
        EXPECT_EQ(g.groesse, f.groesse);
    }
}

// A healthy device with noise of 0.3 % per value: single values at +6 % or +8 % (spikes) and stored
// zeros leave it healthy.
TEST(Lebensende, SpikesAndMissingValuesChangeNothing)
{
    const auto gesund = [](double z) { return 0.8 * z / 200000.0; };
    const Reihe basis = erzeuge(200000, 50, gesund, 0.3);
    const LebensendeOptionen opt;
    Reihe r = basis;
    for (size_t i = 100; i < r.werte.size(); i += 97)
        r.werte[i] *= 1.08;
    for (size_t i = 55; i < r.werte.size(); i += 31)
        r.werte[i] = 0;
    const Verlauf v = verfolgen(r, opt);
    EXPECT_FALSE(v.jeVerschleiss);
    EXPECT_EQ(v.schluss.zustand, LebensendeZustand::Gesund);
    EXPECT_GT(v.schluss.fehlend, 100);
    EXPECT_EQ(v.schluss.werte + v.schluss.fehlend, int(r.werte.size()));
}

// Without a reference the median of the first values is used; a 0 reference counts as none.
TEST(Lebensende, MissingReferenceFallsBackToTheFirstValues)
{
    std::vector<double> zyklen, werte;
    for (int z = 10; z <= 20000; z += 10) {
        zyklen.push_back(z);
        werte.push_back(z <= 50 ? 979.0 : (z <= 100 ? 981.0 : 980.0 + (z % 20 ? 0.5 : -0.5)));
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
}

TEST(Lebensende, QuadraticFitAndCrossing)
{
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

// Wear-out that starts early (at a tenth of the life, or from the first cycle) rises through the
// part of the series a healthy trend is judged on; the device is still flagged before 0.9 of its
// crossing and ended near it, short and long tests, Vf and Rth, with or without a healthy
// drift under the rise.
TEST(Lebensende, EarlyWearOutIsFlaggedBeforeNineTenthsOfItsCrossing)
{
    struct Fall {
        double tc, abstand, sigma, grenze, beginn, potenz, drift; // beginn: share of tc; drift: % per tc
    };
    const Fall faelle[] = {
        { 6000, 3, 0.8, 5, 0.1, 1.2, 0.0 },
        { 60000, 30, 0.8, 5, 0.1, 1.5, 0.0 },
        { 600000, 300, 0.8, 5, 0.1, 1.2, 0.0 },
        { 600000, 300, 0.3, 5, 0.1, 1.2, 1.0 },
        { 60000, 20, 1.5, 20, 0.1, 1.5, 1.0 },
        { 1500000, 300, 0.3, 5, 0.0, 2.0, 1.0 },
    };
    for (const Fall &f : faelle) {
        const double t0 = f.beginn * f.tc;
        const double ziel = f.grenze - f.drift;
        const auto anstieg = [&](double z) {
            return f.drift * z / f.tc + (z > t0 ? ziel * std::pow((z - t0) / (f.tc - t0), f.potenz) : 0.0);
        };
        LebensendeOptionen opt;
        opt.grenzeProzent = f.grenze;
        const Reihe r = erzeuge(1.05 * f.tc, f.abstand, anstieg, f.sigma);
        const Verlauf v = verfolgen(r, opt);
        ASSERT_TRUE(v.alarm) << f.tc;
        EXPECT_LT(*v.alarm, 0.9 * f.tc) << f.tc << " " << f.grenze;
        EXPECT_EQ(v.schluss.zustand, LebensendeZustand::Ende) << f.tc;
        // a slow crossing in 0.8 % noise: a short window's majority reaches the limit a little early
        EXPECT_NEAR(v.schluss.grenzeErreicht.value_or(0), f.tc, 0.1 * f.tc) << f.tc;
        EXPECT_TRUE(v.schluss.spruenge.empty()) << f.tc << ": " << LebensendeText(v.schluss);
    }
}

// A smooth rise, however steep it gets, is a rise and never a step: at no block along the series
// does the detector report "Sprung" (exponential rises from the first cycle and power laws from an
// onset, stored densely and sparsely).
TEST(Lebensende, SmoothRiseIsNeverASprung)
{
    struct Fall {
        double tc, abstand, sigma, beta, beginn, potenz; // beta > 0: exponential, else a power law from beginn
    };
    const Fall faelle[] = {
        { 8000, 2, 0.15, 6, 0, 0 },
        { 8000, 2, 0.1, 8, 0, 0 },
        { 80000, 20, 0.2, 7, 0, 0 },
        { 900000, 200, 0.1, 5, 0, 0 },
        { 30000, 10, 0.1, 0, 0.5, 3 },
        { 300000, 100, 0.15, 0, 0.6, 2.5 },
    };
    for (const Fall &f : faelle)
        for (std::uint64_t saat : { 5u, 19u }) {
            const auto anstieg = [&](double z) {
                if (f.beta > 0)
                    return 5.0 * std::expm1(f.beta * z / f.tc) / std::expm1(f.beta);
                const double t0 = f.beginn * f.tc;
                return z > t0 ? 5.0 * std::pow((z - t0) / (f.tc - t0), f.potenz) : 0.0;
            };
            LebensendeOptionen opt;
            LebensendeVerfolgung folge(opt);
            const Reihe r = erzeuge(1.05 * f.tc, f.abstand, anstieg, f.sigma, 1000.0, saat);
            std::string sprung;
            for (size_t i = 0; i < r.zyklen.size() && sprung.empty(); ++i)
                if (folge.Hinzufuegen(r.zyklen[i], r.werte[i]) && !folge.Ergebnis().spruenge.empty())
                    sprung = LebensendeText(folge.Ergebnis()) + " at " + std::to_string(r.zyklen[i]);
            EXPECT_EQ(sprung, "") << f.tc << " " << f.beta << " " << saat;
            EXPECT_EQ(folge.Ergebnis().zustand, LebensendeZustand::Ende) << f.tc;
        }
}
