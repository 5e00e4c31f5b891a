// eol: the end-of-life detection on many simulated devices, offline. Healthy devices (trend without
// wear-out, over a test of 50 000 to 600 000 cycles, as long as the ageing devices live) must never
// alarm (`false_alarms`); one whose healthy drift takes it over the limit in a long test must end as
// "Lebensende" all the same (`healthy_at_limit` counts them). Ageing devices (life 30 000 to 600 000
// cycles, the simulator's trend model with onset, acceleration and bond-wire steps) must alarm before
// their value stays above the limit. Every device stores a value every 2 to 200
// cycles (at least 400 values in its run), a few of them 0 (missing); half of the devices carry the
// test's reference (their first stored value), half fall back to the run-in median.
//
//   eol [--healthy N] [--ageing N] [--seed S] [--r R] [--h H] [--calibrate] [--trace N]
//
// An ageing device whose rise at the crossing is less than half wear-out (its healthy drift over a
// long life used up most of the limit) is counted as drift-limited: it is not expected to alarm
// early and is left out of `missed` and the lead; every ageing device must reach "Lebensende" at its
// crossing (`end_missing`). The forecast is judged as made at the alarm and half-way from there to
// the crossing: its error, and how often its 90 % interval covers the true crossing; the ratio of
// cycles still to go (true over forecast) printed with it calibrates the detector's model-error
// factors.
//
// --calibrate prints false alarms and lead for a grid of r and h on this seed (calibrate on one seed,
// report on another); --trace N prints the blocks of ageing device N beside the model's parts. The
// last line:
// RESULT eol healthy=… ageing=… drift_limited=… healthy_at_limit=… false_alarms=… missed=… lead_median_percent=…
//        forecast_error_median_percent=… (forecast made at the alarm) forecast_coverage90_percent=…
//        forecast_coverage90_halfway_percent=… end_missing=…

#include "lebensende.h"
#include "trendmodel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace auswertung;
using benchsim::RandomSource;
using benchsim::TrendModel;

namespace {

struct Geraet {
    bool altert = false;
    TrendModel::Quantity groesse = TrendModel::Quantity::ForwardVoltage;
    double leben = 0; // drawn life, cycles (ageing)
    double ende = 0; // last stored cycle
    double kreuzung = 0; // first cycle from which the noise-free trend stays at or above the limit
    double grenze = 5;
    std::optional<double> referenz;
    std::vector<double> zyklen, werte;
    // Model parameters, for the report of a missed device.
    double drift = 0, onset = 0, exponent = 0, gesundBeiKreuzung = 0, verschleissBeiKreuzung = 0;
    int stufen = 0;
    std::optional<TrendModel> modell;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double logGleich(RandomSource &rng, double lo, double hi)
{
    return std::exp(rng.uniform(std::log(lo), std::log(hi)));
}

Geraet erzeuge(std::uint64_t saat, bool altert)
{
    RandomSource rng(saat * 7919 + (altert ? 17 : 3));
    Geraet g;
    g.altert = altert;
    g.groesse = rng.uniform() < 0.25 ? TrendModel::Quantity::Rth : TrendModel::Quantity::ForwardVoltage;
    TrendModel modell(saat * 104729 + (altert ? 1 : 0), g.groesse);
    g.grenze = modell.limitPercent();
    g.drift = modell.driftPer100k();
    g.onset = modell.onsetDamage();
    g.stufen = modell.stepCount();
    g.modell = modell;
    const double basis
        = g.groesse == TrendModel::Quantity::Rth ? rng.uniform(0.15, 0.3) : rng.uniform(900, 1800);
    if (altert) {
        g.leben = logGleich(rng, 30000, 600000);
        g.ende = 1.6 * g.leben; // long enough for every device to end; cut after the crossing below
    } else {
        g.ende = logGleich(rng, 50000, 600000);
    }
    const double spanne = altert ? g.leben : g.ende;
    static const double abstaende[] = { 2, 5, 10, 20, 50, 100, 200 };
    std::vector<double> moeglich;
    for (double a : abstaende)
        if (spanne / a >= 400 && spanne / a <= 60000)
            moeglich.push_back(a);
    const double abstand = moeglich[size_t(rng.uniform(0, double(moeglich.size())))];

    // The crossing on the sampling grid: the cycle after the last one below the limit.
    auto schaden = [&](double n) { return altert ? n / g.leben : 0.0; };
    if (altert) {
        double letzteUnter = 0;
        for (double n = abstand; n <= g.ende; n += abstand)
            if (modell.rise(n, schaden(n)) < g.grenze)
                letzteUnter = n;
        g.kreuzung = letzteUnter + abstand;
        g.ende = std::min(g.ende, 1.15 * g.kreuzung); // the bench stops a device soon after
        g.gesundBeiKreuzung = modell.healthy(g.kreuzung);
        g.verschleissBeiKreuzung = modell.wearOut(schaden(g.kreuzung));
    }
    for (double n = abstand; n <= g.ende; n += abstand) {
        g.zyklen.push_back(n);
        const double wert = basis * (1.0 + modell.sample(n, schaden(n)) / 100.0);
        g.werte.push_back(rng.uniform() < 0.002 ? 0.0 : wert);
    }
    if (saat % 2 == 0) {
        for (double w : g.werte)
            if (w != 0) {
                g.referenz = w;
                break;
            }
    }
    return g;
}

struct Prognosen {
    std::vector<double> fehler; // |forecast − crossing| / crossing, %
    std::vector<double> breite; // width of the 90 % interval / crossing, % (∞ when open)
    int ohne = 0; // no forecast (the fit does not reach the limit)
    int intervalle = 0, imIntervall = 0; // forecasts with an interval, those covering the crossing
    // Cycles still to go until the crossing over the forecast's, from the last stored cycle: its 5 %
    // and 95 % quantiles are the detector's model-error factors (restFaktorU90, restFaktorO90).
    std::vector<double> restVerhaeltnis;
    void zaehlen(const LebensendeErgebnis &e, double kreuzung)
    {
        if (!e.prognose) {
            ++ohne;
            return;
        }
        fehler.push_back(std::abs(*e.prognose - kreuzung) / kreuzung * 100.0);
        if (*e.prognose > e.letzterZyklus)
            restVerhaeltnis.push_back((kreuzung - e.letzterZyklus) / (*e.prognose - e.letzterZyklus));
        if (!e.prognoseU90)
            return; // no interval at all (most replicas never reach the limit)
        const double o = e.prognoseO90.value_or(std::numeric_limits<double>::infinity());
        ++intervalle;
        imIntervall += kreuzung >= *e.prognoseU90 && kreuzung <= o;
        breite.push_back((o - *e.prognoseU90) / kreuzung * 100.0);
    }
    double quantil(double p) const
    {
        if (restVerhaeltnis.empty())
            return std::nan("");
        std::vector<double> v = restVerhaeltnis;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    }
    double abdeckung() const { return intervalle ? 100.0 * imIntervall / intervalle : std::nan(""); }
};

struct Auswertung {
    int gesund = 0, altern = 0, driftbegrenzt = 0, driftbegrenztGemeldet = 0, fehlalarme = 0, verpasst = 0;
    int gesundAmGrenzwert = 0; // healthy devices at "Lebensende" by drift, without an alarm
    std::vector<double> vorlaufDriftbegrenzt; // lead of the drift-limited devices that alarmed early
    int ohneEnde = 0; // ageing devices whose data pass the crossing without the state "Lebensende"
    std::vector<double> vorlauf, endeFehler;
    Prognosen beiAlarm, halb;
};

// An ageing device is "drift-limited" when at its crossing less than half of the rise is wear-out:
// its healthy drift over a long life used up most of the limit, and the little wear-out that
// follows cannot be told from a healthy device that drifts a little faster. Such a device is not
// expected to alarm early; it must reach "Lebensende" at its crossing like every other.
bool driftbegrenzt(const Geraet &g)
{
    return g.verschleissBeiKreuzung < 0.5 * g.grenze;
}

Auswertung lauf(
    int nGesund, int nAltern, std::uint64_t saat, double r, double h, bool mitPrognose, bool melden)
{
    Auswertung a;
    auto optionen = [&](const Geraet &g) {
        LebensendeOptionen o;
        o.rProzentJe100k = r;
        o.hProzent = h;
        o.grenzeProzent = g.grenze;
        o.referenz = g.referenz;
        return o;
    };
    for (int i = 0; i < nGesund; ++i) {
        const Geraet g = erzeuge(saat * 1000003 + std::uint64_t(i), false);
        ++a.gesund;
        const auto e = BewerteLebensende(g.zyklen, g.werte, optionen(g));
        if (!e.alarm) {
            a.gesundAmGrenzwert += e.zustand == LebensendeZustand::Ende;
        } else {
            ++a.fehlalarme;
            if (melden)
                std::fprintf(stderr,
                    "false alarm: healthy device %d, alarm %.0f of %.0f cycles, drift %.2f %%/100k\n", i,
                    e.alarm.value_or(-1), g.ende, g.drift);
        }
    }
    for (int i = 0; i < nAltern; ++i) {
        const Geraet g = erzeuge(saat * 1000003 + 500000 + std::uint64_t(i), true);
        ++a.altern;
        const auto o = optionen(g);
        const auto e = BewerteLebensende(g.zyklen, g.werte, o);
        // Every device that passes its limit must end as "Lebensende", alarm or not.
        if (e.grenzeErreicht)
            a.endeFehler.push_back(std::abs(*e.grenzeErreicht - g.kreuzung) / g.kreuzung * 100.0);
        else
            ++a.ohneEnde;
        const bool frueh = e.alarm && *e.alarm < g.kreuzung;
        if (driftbegrenzt(g)) {
            ++a.driftbegrenzt;
            a.driftbegrenztGemeldet += frueh;
            if (frueh)
                a.vorlaufDriftbegrenzt.push_back((g.kreuzung - *e.alarm) / g.kreuzung * 100.0);
            continue;
        }
        if (!frueh) {
            ++a.verpasst;
            if (melden) {
                std::fprintf(stderr,
                    "missed: ageing device %d (--trace %d), life %.0f, crossing %.0f, alarm %.0f, "
                    "\"Lebensende\" %.0f, a value every %.0f cycles\n",
                    i, i, g.leben, g.kreuzung, e.alarm.value_or(-1), e.grenzeErreicht.value_or(-1),
                    g.zyklen.size() > 1 ? g.zyklen[1] - g.zyklen[0] : 0.0);
                std::fprintf(stderr,
                    "  limit %.0f %%, drift %.2f %%/100k, onset %.2f, steps %d; at the crossing "
                    "healthy %.2f %% + wear-out %.2f %%\n",
                    g.grenze, g.drift, g.onset, g.stufen, g.gesundBeiKreuzung, g.verschleissBeiKreuzung);
            }
            a.vorlauf.push_back(e.alarm ? (g.kreuzung - *e.alarm) / g.kreuzung * 100.0 : -100.0);
            continue;
        }
        a.vorlauf.push_back((g.kreuzung - *e.alarm) / g.kreuzung * 100.0);
        if (!mitPrognose)
            continue;
        // The forecast as it stood when the alarm came, and half-way from there to the crossing.
        auto prognoseBei = [&](double bis) {
            const size_t n
                = size_t(std::upper_bound(g.zyklen.begin(), g.zyklen.end(), bis) - g.zyklen.begin());
            return BewerteLebensende(std::vector<double>(g.zyklen.begin(), g.zyklen.begin() + long(n)),
                std::vector<double>(g.werte.begin(), g.werte.begin() + long(n)), o);
        };
        a.beiAlarm.zaehlen(prognoseBei(*e.alarm), g.kreuzung);
        a.halb.zaehlen(prognoseBei(0.5 * (*e.alarm + g.kreuzung)), g.kreuzung);
    }
    return a;
}

// The blocks of one ageing device: cycle, median, S, and the model's noise-free healthy and
// wear-out parts at that cycle (all %).
void spur(std::uint64_t saat, int i, double r, double h)
{
    const Geraet g = erzeuge(saat * 1000003 + 500000 + std::uint64_t(i), true);
    LebensendeOptionen o;
    o.rProzentJe100k = r;
    o.hProzent = h;
    o.grenzeProzent = g.grenze;
    o.referenz = g.referenz;
    const auto e = BewerteLebensende(g.zyklen, g.werte, o);
    std::printf(
        "# ageing device %d: life %.0f, crossing %.0f, alarm %.0f, \"Lebensende\" %.0f, change point %.0f, "
        "limit %.0f %%, drift %.2f %%/100k, onset %.2f, steps %d\n",
        i, g.leben, g.kreuzung, e.alarm.value_or(-1), e.grenzeErreicht.value_or(-1), e.beginn.value_or(-1),
        g.grenze, g.drift, g.onset, g.stufen);
    std::printf("# cycle median_percent cusum_percent healthy_percent wearout_percent\n");
    for (const auto &b : e.bloecke)
        std::printf("%.0f %.3f %.3f %.3f %.3f\n", b.zyklus, b.median, b.cusum, g.modell->healthy(b.zyklus),
            g.modell->wearOut(b.zyklus / g.leben));
}

} // namespace

int main(int argc, char **argv)
{
    int nGesund = 600, nAltern = 600;
    std::uint64_t saat = 2;
    const LebensendeOptionen vorgabe;
    double r = vorgabe.rProzentJe100k, h = vorgabe.hProzent;
    bool kalibrieren = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool wert = i + 1 < argc;
        if (a == "--healthy" && wert)
            nGesund = std::atoi(argv[++i]);
        else if (a == "--ageing" && wert)
            nAltern = std::atoi(argv[++i]);
        else if (a == "--seed" && wert)
            saat = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--r" && wert)
            r = std::atof(argv[++i]);
        else if (a == "--h" && wert)
            h = std::atof(argv[++i]);
        else if (a == "--trace" && wert) {
            spur(saat, std::atoi(argv[++i]), r, h);
            return 0;
        } else if (a == "--calibrate")
            kalibrieren = true;
        else {
            std::fprintf(stderr,
                "eol [--healthy N] [--ageing N] [--seed S] [--r R] [--h H] [--calibrate] [--trace DEVICE]\n");
            return 1;
        }
    }
    if (kalibrieren) {
        std::printf("%6s %6s %13s %7s %13s\n", "r", "h", "false_alarms", "missed", "lead_median");
        for (double rr : { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 })
            for (double hh : { 0.8, 1.0, 1.2, 1.5, 1.8 }) {
                const Auswertung a = lauf(nGesund, nAltern, saat, rr, hh, false, false);
                std::printf(
                    "%6.2f %6.2f %13d %7d %13.1f\n", rr, hh, a.fehlalarme, a.verpasst, median(a.vorlauf));
                std::fflush(stdout);
            }
    }
    const auto t0 = std::chrono::steady_clock::now();
    const Auswertung a = lauf(nGesund, nAltern, saat, r, h, true, true);
    const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "r=%.2f %%/100000 cycles, h=%.2f %%, seed %llu, %.1f s\n", r, h, (unsigned long long)saat, sekunden);
    std::printf("healthy devices: %d false alarms, %d reached \"Lebensende\" by drift without an alarm\n",
        a.fehlalarme, a.gesundAmGrenzwert);
    std::printf("ageing devices: %d wear-out-limited, %d drift-limited (less than half of the rise at the "
                "crossing is wear-out; %d of them alarmed before it anyway, median lead %.1f %%)\n",
        a.altern - a.driftbegrenzt, a.driftbegrenzt, a.driftbegrenztGemeldet, median(a.vorlaufDriftbegrenzt));
    std::printf(
        "lead: min %.1f %%, median %.1f %%; \"Lebensende\" found within %.2f %% (median) of the crossing, "
        "%d devices passed it without\n",
        a.vorlauf.empty() ? 0.0 : *std::min_element(a.vorlauf.begin(), a.vorlauf.end()), median(a.vorlauf),
        median(a.endeFehler), a.ohneEnde);
    for (const auto &[name, p] : { std::pair<const char *, const Prognosen *> { "at the alarm", &a.beiAlarm },
             { "half-way to the crossing", &a.halb } })
        std::printf(
            "forecast %s: median error %.1f %% (%d without), crossing inside the 90 %% interval %d of %d "
            "(%.1f %%), median width %.1f %% of the crossing; cycles to go, true over forecast: "
            "5 %% %.2f, median %.2f, 95 %% %.2f\n",
            name, median(p->fehler), p->ohne, p->imIntervall, p->intervalle, p->abdeckung(),
            median(p->breite), p->quantil(0.05), p->quantil(0.5), p->quantil(0.95));
    std::printf(
        "RESULT eol healthy=%d ageing=%d drift_limited=%d healthy_at_limit=%d false_alarms=%d missed=%d "
        "lead_median_percent=%.1f forecast_error_median_percent=%.1f forecast_coverage90_percent=%.1f "
        "forecast_coverage90_halfway_percent=%.1f end_missing=%d\n",
        a.gesund, a.altern, a.driftbegrenzt, a.gesundAmGrenzwert, a.fehlalarme, a.verpasst, median(a.vorlauf),
        median(a.beiAlarm.fehler), a.beiAlarm.abdeckung(), a.halb.abdeckung(), a.ohneEnde);
    return 0;
}
