// eol: the end-of-life detection on many simulated devices, offline, per decade of life:
// 2 000–10 000, 10 000–100 000, 100 000–1 000 000 and 1 000 000–3 000 000 cycles. In every band:
// - healthy devices, over tests as long as the ageing ones live (settling, a healthy drift of up
//   to 2 % over the test, straight or bending down), that must never alarm (`false_alarms`);
// - ageing devices of two degradation models that must alarm before their noise-free trend stays
//   above the limit (`missed`), with the median lead in per cent of the crossing cycle, the error
//   of the forecast made at the alarm and how often its 90 % interval covers the true crossing, and
//   how close "Lebensende" comes to the crossing (`end_error_median_percent`):
//     model "sim": the wear-out of the bench simulator's trend model (onset at 40–75 % of the life,
//       an accelerating power 1.5–3, bond-wire steps of 0.3–0.7 %),
//     model "exp": an exponential rise from the start, exp(β·n/L) with β 3–8 (no onset);
// - devices with one step (10–60 % of the limit at 20–80 % of the test) and flat afterwards, that
//   must never be called wear-out (`steps_called_wearout`; a step over the limit ends the device).
// Each device stores a value every 1 to 200 cycles (300 to 5 000 values per life where the band
// allows), noise 0.1 to 1.5 % per value, rare spikes, a few missing values; half carry the test's
// reference, half take the median of their first values. 70 % are forward voltages (+5 %), 30 % Rth
// (+20 %).
//
//   eol [--per-band N] [--seed S] [--band I] [--model sim|exp|hyp] [--export DIR] [--trace I] [--trace-step I] [--trace-healthy I]
//       [--at F] [--h-sigma H] [--h-limit F] [--step-sigma S] [--r R] [--calibrate]
//
// --trace* print one device's blocks (EOL_SCHRITTE set: its state at every closed block); --at F
// prints every ageing device's state at F times its crossing; --calibrate totals a grid of h.
//
// --model hyp is the held-out model (a hyperbolic blow-up like a crack growing to its critical size,
// healthy drift straight or logarithmic, noise up to 1.2 %), never used to calibrate: with --export
// DIR every device is written as "cycle;value" (DIR/<band>_<kind>_<i>.txt) with a line
// DIR/index.txt of its kind, limit, reference and crossing, for `velka_auswertung lebensende`.
// One line per band, the last lines:
// RESULT eol band=<lo>-<hi> healthy= ageing= false_alarms= missed= steps_called_wearout=
//        lead_median_percent= forecast_error_median_percent= forecast_coverage90_percent=
//        end_error_median_percent=

#include "lebensende.h"
#include "randomsource.h"
#include "trendmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace auswertung;
using benchsim::RandomSource;
using benchsim::TrendModel;

namespace {

enum class Art { Gesund, Altert, Sprung };
enum class Modell { Sim, Exp, Hyp };

struct Band {
    double lo, hi;
};
const Band kBaender[] = { { 2000, 10000 }, { 10000, 100000 }, { 100000, 1000000 }, { 1000000, 3000000 } };

struct Geraet {
    Art art = Art::Gesund;
    double grenze = 5;
    double leben = 0; // ageing: the crossing of the noise-free trend; else the test length
    double kreuzung = 0;
    std::optional<double> referenz;
    std::vector<double> zyklen, werte;
    std::function<double(double)> trend; // noise-free rise, %
};

double logGleich(RandomSource &rng, double lo, double hi)
{
    return std::exp(rng.uniform(std::log(lo), std::log(hi)));
}

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Geraet erzeuge(std::uint64_t saat, Art art, Modell modell, const Band &band)
{
    RandomSource rng(saat * 7919 + 17);
    Geraet g;
    g.art = art;
    const bool vf = rng.uniform() < 0.7;
    g.grenze = vf ? 5.0 : 20.0;
    const double leben = logGleich(rng, band.lo, band.hi);
    g.leben = leben;
    // Storage interval: 1 to 200 cycles, 300 to 5 000 values per life where the band allows.
    const double aMin = std::max(1.0, leben / 5000), aMax = std::max(aMin, std::min(200.0, leben / 300));
    const double abstand = std::max(1.0, std::round(logGleich(rng, aMin, aMax)));
    const double rauschen = modell == Modell::Hyp ? rng.uniform(0.1, 1.2) : logGleich(rng, 0.1, 1.5);
    const double spitzen = rng.uniform(1.0 / 5000, 1.0 / 1000);
    // Healthy part: settling by up to ±0.4 % over the first 2–20 % of the life, a drift of up to
    // 2 % over the test (sim/exp: straight or as √n; hyp: straight or logarithmic).
    const double setzen = rng.uniform(-0.4, 0.4), setzTau = leben * rng.uniform(0.02, 0.2);
    const double drift = rng.uniform(-0.3, 2.0);
    const int driftForm = int(rng.uniform(0, 2));
    auto gesund = [=](double n) {
        const double t = n / leben;
        double d = 0;
        if (driftForm == 0)
            d = drift * t;
        else if (modell == Modell::Hyp)
            d = drift * std::log1p(20 * t) / std::log1p(20.0);
        else
            d = drift * std::sqrt(t);
        return setzen * (1 - std::exp(-n / setzTau)) + d;
    };
    std::function<double(double)> verschleiss = [](double) { return 0.0; };
    if (art == Art::Altert) {
        // Scaled so that healthy + wear-out reach the limit near the drawn life.
        const double ziel = g.grenze - gesund(leben);
        if (modell == Modell::Sim) {
            auto tm = std::make_shared<TrendModel>(
                saat * 104729 + 1, vf ? TrendModel::Quantity::ForwardVoltage : TrendModel::Quantity::Rth);
            const double s = ziel / std::max(1e-6, tm->wearOut(1.0));
            verschleiss = [=](double n) { return s * tm->wearOut(n / leben); };
        } else if (modell == Modell::Exp) {
            const double beta = rng.uniform(3, 8);
            verschleiss = [=](double n) { return ziel * std::expm1(beta * n / leben) / std::expm1(beta); };
        } else {
            const double m = rng.uniform(0.5, 2.0), k = rng.uniform(1.05, 1.3);
            const double bei1 = std::pow(1 - 1 / k, -m) - 1;
            verschleiss = [=](double n) {
                const double t = std::min(n / leben, 0.999 * k);
                return ziel * (std::pow(1 - t / k, -m) - 1) / bei1;
            };
        }
    } else if (art == Art::Sprung) {
        const double bei = leben * rng.uniform(0.2, 0.8), hoehe = g.grenze * rng.uniform(0.1, 0.6);
        verschleiss = [=](double n) { return n >= bei ? hoehe : 0.0; };
    }
    g.trend = [=](double n) { return gesund(n) + verschleiss(n); };
    const double basis = vf ? rng.uniform(900, 1800) : rng.uniform(0.15, 0.3);
    double ende = leben;
    if (art == Art::Altert) {
        double letzteUnter = 0;
        for (double n = abstand; n <= 1.6 * leben; n += abstand)
            if (g.trend(n) < g.grenze)
                letzteUnter = n;
        g.kreuzung = letzteUnter + abstand;
        ende = 1.1 * g.kreuzung; // the bench stops a device soon after
    }
    for (double n = abstand; n <= ende; n += abstand) {
        double s = rng.normal(0, rauschen);
        if (rng.uniform() < spitzen)
            s += rng.uniform(3.0, 9.0) * std::max(1.0, rauschen);
        g.zyklen.push_back(n);
        g.werte.push_back(rng.uniform() < 0.002 ? 0.0 : basis * (1 + (g.trend(n) + s) / 100));
    }
    if (saat % 2 == 0)
        g.referenz = basis;
    return g;
}

struct Verlauf {
    std::optional<double> alarm; // first cycle with the state "Verschleiß"
    LebensendeErgebnis beiAlarm, schluss;
};

Verlauf verfolgen(const Geraet &g, const LebensendeOptionen &o)
{
    Verlauf v;
    LebensendeVerfolgung f(o);
    for (size_t i = 0; i < g.zyklen.size(); ++i)
        if (f.Hinzufuegen(g.zyklen[i], g.werte[i]) && !v.alarm) {
            LebensendeErgebnis e = f.Ergebnis();
            if (e.zustand == LebensendeZustand::Verschleiss || (e.zustand == LebensendeZustand::Ende && e.alarm)) {
                v.alarm = g.zyklen[i];
                v.beiAlarm = std::move(e);
            }
        }
    v.schluss = f.Ergebnis();
    return v;
}

struct Bandergebnis {
    int gesund = 0, altern = 0, spruenge = 0, fehlalarme = 0, verpasst = 0, sprungAlsVerschleiss = 0;
    int ohneEnde = 0, gesundMitSprung = 0, prognosen = 0, imIntervall = 0, endeGesund = 0, bei09 = 0, bei08 = 0;
    std::vector<double> vorlauf, prognoseFehler, endeFehler, rest;
};

LebensendeOptionen optionen(const Geraet &g, const LebensendeOptionen &basis)
{
    LebensendeOptionen o = basis;
    o.grenzeProzent = g.grenze;
    o.referenz = g.referenz;
    return o;
}

Bandergebnis band(int b, int n, std::uint64_t saat, Modell nurModell, bool nurEin, const LebensendeOptionen &basis,
    bool melden)
{
    Bandergebnis r;
    const Band &bd = kBaender[b];
    const std::uint64_t s0 = saat * 1000003 + std::uint64_t(b) * 100000;
    for (int i = 0; i < n; ++i) {
        const Geraet g = erzeuge(s0 + std::uint64_t(i), Art::Gesund, nurModell, bd);
        ++r.gesund;
        const Verlauf v = verfolgen(g, optionen(g, basis));
        if (v.alarm) {
            ++r.fehlalarme;
            if (melden)
                std::fprintf(stderr, "band %d: false alarm healthy %d at %.0f of %.0f (%s)\n", b, i, *v.alarm,
                    g.leben, LebensendeText(v.beiAlarm).c_str());
        }
        r.endeGesund += v.schluss.zustand == LebensendeZustand::Ende;
        r.gesundMitSprung += !v.schluss.spruenge.empty();
    }
    for (int i = 0; i < n; ++i) {
        const Modell m = nurEin ? nurModell : (i % 2 ? Modell::Exp : Modell::Sim);
        const Geraet g = erzeuge(s0 + 30000 + std::uint64_t(i), Art::Altert, m, bd);
        ++r.altern;
        const Verlauf v = verfolgen(g, optionen(g, basis));
        if (v.schluss.grenzeErreicht)
            r.endeFehler.push_back(std::abs(*v.schluss.grenzeErreicht - g.kreuzung) / g.kreuzung * 100);
        else
            ++r.ohneEnde;
        if (!v.alarm || *v.alarm >= g.kreuzung) {
            ++r.verpasst;
            r.vorlauf.push_back(v.alarm ? (g.kreuzung - *v.alarm) / g.kreuzung * 100 : -100);
            if (melden)
                std::fprintf(stderr, "band %d: missed ageing %d (%s), crossing %.0f, alarm %.0f, %zu values\n",
                    b, i, m == Modell::Sim ? "sim" : m == Modell::Exp ? "exp" : "hyp", g.kreuzung,
                    v.alarm.value_or(-1), g.zyklen.size());
            continue;
        }
        r.vorlauf.push_back((g.kreuzung - *v.alarm) / g.kreuzung * 100);
        r.bei09 += *v.alarm <= 0.9 * g.kreuzung;
        r.bei08 += *v.alarm <= 0.8 * g.kreuzung;
        const auto &e = v.beiAlarm;
        if (e.prognose) {
            ++r.prognosen;
            r.prognoseFehler.push_back(std::abs(*e.prognose - g.kreuzung) / g.kreuzung * 100);
            r.imIntervall += g.kreuzung >= *e.prognoseU90 && g.kreuzung <= *e.prognoseO90;
            r.rest.push_back((g.kreuzung - e.letzterZyklus) / (*e.prognose - e.letzterZyklus));
        }
    }
    for (int i = 0; i < n / 2; ++i) {
        const Geraet g = erzeuge(s0 + 60000 + std::uint64_t(i), Art::Sprung, nurModell, bd);
        ++r.spruenge;
        const Verlauf v = verfolgen(g, optionen(g, basis));
        if (v.alarm) {
            ++r.sprungAlsVerschleiss;
            if (melden)
                std::fprintf(stderr, "band %d: step device %d called wear-out at %.0f (%s)\n", b, i, *v.alarm,
                    LebensendeText(v.beiAlarm).c_str());
        }
    }
    return r;
}

double quantil(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void ausgeben(const Band &bd, const Bandergebnis &r)
{
    std::printf("band %.0f-%.0f: healthy %d (%d ended by drift), ageing %d (%d without \"Lebensende\", %d flagged "
                "by 0.9 and %d by 0.8 of their crossing), steps %d, healthy with a step reported %d; cycles to go, true over forecast: 5 %% %.2f, "
                "median %.2f, 95 %% %.2f\n",
        bd.lo, bd.hi, r.gesund, r.endeGesund, r.altern, r.ohneEnde, r.bei09, r.bei08, r.spruenge, r.gesundMitSprung, quantil(r.rest, 0.05),
        quantil(r.rest, 0.5), quantil(r.rest, 0.95));
    std::printf("RESULT eol band=%.0f-%.0f healthy=%d ageing=%d false_alarms=%d missed=%d steps_called_wearout=%d "
                "lead_median_percent=%.1f forecast_error_median_percent=%.1f forecast_coverage90_percent=%.1f "
                "end_error_median_percent=%.2f\n",
        bd.lo, bd.hi, r.gesund, r.altern, r.fehlalarme, r.verpasst, r.sprungAlsVerschleiss, median(r.vorlauf),
        median(r.prognoseFehler), r.prognosen ? 100.0 * r.imIntervall / r.prognosen : std::nan(""),
        median(r.endeFehler));
    std::fflush(stdout);
}

void exportieren(const std::string &dir, int n, std::uint64_t saat, Modell m)
{
    const std::string index = dir + "/index.txt";
    FILE *ix = std::fopen(index.c_str(), "w");
    if (!ix) {
        std::fprintf(stderr, "cannot write %s\n", index.c_str());
        std::exit(1);
    }
    std::fprintf(ix, "file;kind;limit;reference;crossing\n");
    for (int b = 0; b < 4; ++b)
        for (Art art : { Art::Gesund, Art::Altert }) {
            for (int i = 0; i < n; ++i) {
                const std::uint64_t s = saat * 1000003 + std::uint64_t(b) * 100000
                    + (art == Art::Altert ? 30000 : 0) + std::uint64_t(i);
                const Geraet g = erzeuge(s, art, m, kBaender[b]);
                char name[96];
                std::snprintf(name, sizeof name, "%d_%s_%d.txt", b, art == Art::Altert ? "ageing" : "healthy", i);
                FILE *f = std::fopen((dir + "/" + name).c_str(), "w");
                if (!f)
                    std::exit(1);
                for (size_t k = 0; k < g.zyklen.size(); ++k)
                    std::fprintf(f, "%.0f;%.9g\n", g.zyklen[k], g.werte[k]);
                std::fclose(f);
                std::fprintf(ix, "%s;%s;%g;%.9g;%.0f\n", name, art == Art::Altert ? "ageing" : "healthy", g.grenze,
                    g.referenz.value_or(0), g.kreuzung);
            }
        }
    std::fclose(ix);
}

} // namespace

int main(int argc, char **argv)
{
    int n = 60;
    std::uint64_t saat = 1;
    int nurBand = -1;
    std::optional<Modell> modell;
    std::string exportDir;
    int spurGeraet = -1;
    bool kalibrieren = false, spurSprung = false, spurGesund = false;
    double beiAnteil = 0;
    LebensendeOptionen basis;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool wert = i + 1 < argc;
        if (a == "--per-band" && wert)
            n = std::atoi(argv[++i]);
        else if (a == "--seed" && wert)
            saat = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--band" && wert)
            nurBand = std::atoi(argv[++i]);
        else if (a == "--model" && wert) {
            const std::string m = argv[++i];
            modell = m == "sim" ? Modell::Sim : m == "exp" ? Modell::Exp : Modell::Hyp;
        } else if (a == "--export" && wert)
            exportDir = argv[++i];
        else if (a == "--trace" && wert)
            spurGeraet = std::atoi(argv[++i]);
        else if (a == "--trace-step" && wert) {
            spurGeraet = std::atoi(argv[++i]);
            spurSprung = true;
        } else if (a == "--trace-healthy" && wert) {
            spurGeraet = std::atoi(argv[++i]);
            spurGesund = true;
        }
        else if (a == "--h-sigma" && wert)
            basis.hSigma = std::atof(argv[++i]);
        else if (a == "--h-limit" && wert)
            basis.hGrenzeAnteil = std::atof(argv[++i]);
        else if (a == "--calibrate")
            kalibrieren = true;
        else if (a == "--at" && wert)
            beiAnteil = std::atof(argv[++i]);
        else if (a == "--step-sigma" && wert)
            basis.sprungSigma = std::atof(argv[++i]);
        else if (a == "--r" && wert)
            basis.rProzentJeZyklus = std::atof(argv[++i]);
        else {
            std::fprintf(stderr,
                "eol [--per-band N] [--seed S] [--band I] [--model sim|exp|hyp] [--export DIR] [--trace I] [--trace-step I] [--trace-healthy I] "
                "[--at F] [--h-sigma H] [--h-limit F] [--step-sigma S] [--r R] [--calibrate]\n");
            return 1;
        }
    }
    if (!exportDir.empty()) {
        exportieren(exportDir, n, saat, modell.value_or(Modell::Hyp));
        return 0;
    }
    if (spurGeraet >= 0) {
        const int b = std::max(0, nurBand);
        const Modell m = modell.value_or(spurGeraet % 2 ? Modell::Exp : Modell::Sim);
        const Geraet g = erzeuge(saat * 1000003 + std::uint64_t(b) * 100000
                + (spurGesund ? 0 : spurSprung ? 60000 : 30000) + std::uint64_t(spurGeraet),
            spurGesund ? Art::Gesund : spurSprung ? Art::Sprung : Art::Altert,
            spurSprung || spurGesund ? modell.value_or(Modell::Sim) : m, kBaender[b]);
        if (std::getenv("EOL_SCHRITTE")) {
            LebensendeVerfolgung f(optionen(g, basis));
            for (size_t i = 0; i < g.zyklen.size(); ++i)
                if (f.Hinzufuegen(g.zyklen[i], g.werte[i])) {
                    const auto e = f.Ergebnis();
                    const double rest = e.bloecke.size() > 1
                        ? 0.5 * (e.bloecke.back().cusum + e.bloecke[e.bloecke.size() - 2].cusum)
                        : 0.0;
                    std::printf("@ %.0f K=%zu L=%d rest %.3f h %.3f %s\n", g.zyklen[i], e.bloecke.size(),
                        e.blockWerte, rest, e.hProzent, LebensendeKurztext(e).c_str());
                }
        }
        const Verlauf v = verfolgen(g, optionen(g, basis));
        std::printf("# crossing %.0f, alarm %.0f, end %.0f; %s\n", g.kreuzung, v.alarm.value_or(-1),
            v.schluss.grenzeErreicht.value_or(-1), LebensendeText(v.schluss).c_str());
        std::printf("# sigma %.3f %%, h %.3f %%, block values %d\n# cycle median over_early trend\n",
            v.schluss.rauschenProzent, v.schluss.hProzent, v.schluss.blockWerte);
        for (const auto &bl : v.schluss.bloecke)
            std::printf("%.0f %.3f %.3f %.3f\n", bl.zyklus, bl.median, bl.cusum, g.trend(bl.zyklus));
        return 0;
    }
    if (beiAnteil > 0) {
        // Every ageing device as the detector sees it at this share of its crossing.
        const double anteil = beiAnteil;
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < n; ++i) {
                const Modell m = modell.value_or(i % 2 ? Modell::Exp : Modell::Sim);
                const Geraet g = erzeuge(saat * 1000003 + std::uint64_t(b) * 100000 + 30000 + std::uint64_t(i),
                    Art::Altert, m, kBaender[b]);
                LebensendeVerfolgung f(optionen(g, basis));
                for (size_t k = 0; k < g.zyklen.size() && g.zyklen[k] <= anteil * g.kreuzung; ++k)
                    f.Hinzufuegen(g.zyklen[k], g.werte[k]);
                const auto e = f.Ergebnis();
                const double rest = e.bloecke.size() > 1
                    ? 0.5 * (e.bloecke.back().cusum + e.bloecke[e.bloecke.size() - 2].cusum) : 0.0;
                std::printf("%d %d %s steps %zu lim %.0f sig %.2f L %d K %zu rest %.3f h %.3f floor %.3f true %.3f %s\n", b, i,
                    m == Modell::Sim ? "sim" : m == Modell::Exp ? "exp" : "hyp", e.spruenge.size(), g.grenze, e.rauschenProzent,
                    e.blockWerte, e.bloecke.size(), rest, e.hProzent, basis.hGrenzeAnteil * g.grenze,
                    g.trend(anteil * g.kreuzung), LebensendeKurztext(e).c_str());
            }
        return 0;
    }
    if (kalibrieren) {
        // Totals over the bands for a grid of h (calibrate on one seed, report the others).
        std::printf("%8s %8s %6s %13s %7s %6s %13s %9s\n", "h_sigma", "h_limit", "r", "false_alarms", "missed",
            "steps", "lead_min_band", "coverage");
        for (double hs : { 2.0, 2.5, 3.0, 3.5 })
            for (double hg : { 0.05, 0.065, 0.08, 0.1 }) {
                LebensendeOptionen o = basis;
                o.hSigma = hs;
                o.hGrenzeAnteil = hg;
                int fa = 0, mi = 0, st = 0, pr = 0, im = 0;
                double leadMin = 1e9;
                for (int b = 0; b < 4; ++b) {
                    const Bandergebnis r = band(b, n, saat, Modell::Sim, false, o, false);
                    fa += r.fehlalarme;
                    mi += r.verpasst;
                    st += r.sprungAlsVerschleiss;
                    pr += r.prognosen;
                    im += r.imIntervall;
                    leadMin = std::min(leadMin, median(r.vorlauf));
                }
                std::printf("%8.2f %8.3f %6.3g %13d %7d %6d %13.1f %9.1f\n", hs, hg, o.rProzentJeZyklus, fa, mi, st,
                    leadMin, pr ? 100.0 * im / pr : 0.0);
                std::fflush(stdout);
            }
        return 0;
    }
    std::printf("h = max(%.2f sigma, %.3f x limit) + %.3g %%/cycle, seed %llu\n", basis.hSigma,
        basis.hGrenzeAnteil, basis.rProzentJeZyklus, (unsigned long long)saat);
    for (int b = 0; b < 4; ++b) {
        if (nurBand >= 0 && b != nurBand)
            continue;
        ausgeben(kBaender[b], band(b, n, saat, modell.value_or(Modell::Sim), bool(modell), basis, true));
    }
    return 0;
}
