// Weibull fits with suspensions and the lifetime model against R's survreg(dist = "weibull").
// Every number below comes from tests/auswertung/weibull_referenz.R (its output is kept beside it in
// weibull_referenz.txt); the R lines that made each group are quoted above it.

#include "weibull.h"
#include "weibull_geraete.h"
#include "weibull_lebensmodell.h"
#include "zahlendatei.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <iomanip>
#include <limits>

using namespace auswertung;

namespace {

// 7 significant digits and then some: relative difference below 5e-8
::testing::AssertionResult Gleich(double ist, double soll, double rel = 5e-8)
{
    if (std::abs(ist - soll) <= rel * std::abs(soll))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ist " << std::setprecision(15) << ist << ", R " << soll
                                         << " (rel " << std::abs(ist - soll) / std::abs(soll) << ")";
}

struct Gruppe {
    const char *name;
    std::vector<double> t;
    std::vector<bool> d;
    // R: survreg(Surv(t, d) ~ 1, dist = "weibull"); predict(..., type = "uquantile", p = 0.1, se.fit = TRUE)
    double loglik, mu, logsigma, v11, v12, v22;
    double form, formU, formO, skala, skalaU, skalaO, b10, b10U, b10O;
    // R: uniroot on 2 (lmax - profile) = qchisq(0.9, 1), profiles by optimize over R's dweibull/pweibull
    double b10LrU, b10LrO, formLrU, formLrO, skalaLrU, skalaLrO;
};

const std::vector<Gruppe> &Gruppen()
{
    static const std::vector<Gruppe> g = {
        // A: tA <- c(41200, 52300, 57800, 63100, 66900, 71500, 74800, 80200, 86600, 93400, 99100, 108700,
        //            115300, 121800, rep(125000, 6)); dA <- c(rep(1, 14), rep(0, 6))
        { "A",
            { 41200, 52300, 57800, 63100, 66900, 71500, 74800, 80200, 86600, 93400, 99100, 108700, 115300,
                121800, 125000, 125000, 125000, 125000, 125000, 125000 },
            { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0 }, -172.637181970195,
            11.6508653414819, -1.03053797232026, 0.00916929226932135, 0.00200255323608628, 0.053308067168991,
            2.8025731359922, 1.91700732943083, 4.0972280397682, 114790.653205437, 98062.4739845369,
            134372.44164785, 51426.0756307841, 36960.3480709419, 71553.4726487691, 33536.708559228,
            67308.0480671839, 1.85539323956799, 3.99073728724846, 98619.5256064508, 138576.236753152 },
        // B: 8 devices, 2 suspended: tB <- c(18500, 23100, 27400, 31900, 36800, 44200, 40000, 40000)
        { "B", { 18500, 23100, 27400, 31900, 36800, 44200, 40000, 40000 }, { 1, 1, 1, 1, 1, 1, 0, 0 },
            -65.8474401581106, 10.5500224803698, -1.29947573296172, 0.0123921010589098, -0.000149448696117331,
            0.120847052586997, 3.66737348049861, 2.07026006752774, 6.49658874091398, 38178.2965643812,
            31790.3378067534, 45849.8534182987, 20669.2883334675, 13905.026172699, 30724.1047162365,
            11351.9183078882, 27786.2279389899, 1.91336574608394, 6.13477658559794, 31531.1087257195,
            48671.7768475049 },
        // D: ties: tD <- c(3000, 3000, 4500, 4500, 4500, 6200, 8000, 8000, 8000); dD <- c(1,1,1,1,1,1,1,0,0)
        { "D", { 3000, 3000, 4500, 4500, 4500, 6200, 8000, 8000, 8000 }, { 1, 1, 1, 1, 1, 1, 1, 0, 0 },
            -66.1806204446427, 8.8025833961624, -0.913555807911246, 0.0230321834509839, -0.00221022553116081,
            0.0983452338781181, 2.49317203133628, 1.48844059629841, 4.17612015776494, 6651.40504411951,
            5182.04230692936, 8537.40406591811, 2697.20481566818, 1574.2929376139, 4621.06742896904,
            1236.27190637691, 4076.40545000229, 1.38976051351449, 3.97576167643249, 5124.81688100804,
            9096.24318443709 },
        // E: suspensions before the first failure: tE <- c(500, 800, 1200, 2100, 2500, 3900, 4000);
        //    dE <- c(0, 0, 1, 1, 1, 1, 0)
        { "E", { 500, 800, 1200, 2100, 2500, 3900, 4000 }, { 0, 0, 1, 1, 1, 1, 0 }, -35.1720364948904,
            8.10822396737296, -0.87227682372281, 0.043731836884948, -0.00285272922678762, 0.159267013404042,
            2.39235162026283, 1.24090899620881, 4.6122207933539, 3321.67338771445, 2354.89064821854,
            4685.36154873992, 1296.69399703542, 633.054666940646, 2656.03495204204, 427.339695586129,
            2197.14742913093, 1.12905055870253, 4.32481007830826, 2301.12038066283, 5427.63587320037 },
        // F: two failures, the fewest a fit takes: tF <- c(7000, 9000, 10000, 10000, 10000); dF <-
        // c(1,1,0,0,0)
        { "F", { 7000, 9000, 10000, 10000, 10000 }, { 1, 1, 0, 0, 0 }, -20.3116765108256, 9.33550341945925,
            -1.61585722642075, 0.0304299826080587, 0.0678589994751634, 0.430958795097098, 5.03219980970468,
            1.70924667342123, 14.8153191219061, 11333.3322513294, 8506.38212214276, 15099.7707456232,
            7246.7608121339, 4911.51787496072, 10692.3243700298, 2802.59799663414, 9646.50849865099,
            1.29377697975612, 12.4741912047833, 9298.03140010104, 24303.7189417662 },
        // G: all failures at one cycle count, suspensions after them (an interior maximum):
        //    tG <- c(rep(50000, 5), rep(80000, 3)); dG <- c(rep(1, 5), rep(0, 3))
        { "G", { 50000, 50000, 50000, 50000, 50000, 80000, 80000, 80000 }, { 1, 1, 1, 1, 1, 0, 0, 0 },
            -59.80869484873, 11.2334280682429, -1.09704389692764, 0.0231965636540905, 0.0113358682563628,
            0.142065516092203, 2.9952985126293, 1.61135040032463, 5.56788466242463, 75616.3696312914,
            58859.5857080553, 97143.6561680313, 35672.2450880723, 21999.5047870808, 57842.6233653578,
            16445.009569324, 51047.53710774, 1.44551541162919, 5.16709479499319, 59763.5438095307,
            110679.12679397 },
    };
    return g;
}

void PruefeGegenR(const Gruppe &g, const WeibullAuswertung &a)
{
    SCOPED_TRACE(g.name);
    ASSERT_TRUE(a.ok()) << a.fit.fehler;
    EXPECT_TRUE(Gleich(a.fit.loglik, g.loglik));
    EXPECT_TRUE(Gleich(a.fit.beta(0), g.mu));
    EXPECT_TRUE(Gleich(a.fit.logSigma, g.logsigma));
    EXPECT_TRUE(Gleich(a.fit.kovarianz(0, 0), g.v11));
    EXPECT_TRUE(Gleich(a.fit.kovarianz(0, 1), g.v12));
    EXPECT_TRUE(Gleich(a.fit.kovarianz(1, 1), g.v22));
    EXPECT_TRUE(Gleich(a.form.wert, g.form));
    EXPECT_TRUE(Gleich(a.form.unten, g.formU));
    EXPECT_TRUE(Gleich(a.form.oben, g.formO));
    EXPECT_TRUE(Gleich(a.skala.wert, g.skala));
    EXPECT_TRUE(Gleich(a.skala.unten, g.skalaU));
    EXPECT_TRUE(Gleich(a.skala.oben, g.skalaO));
    EXPECT_TRUE(Gleich(a.b10.wert, g.b10));
    EXPECT_TRUE(Gleich(a.b10.unten, g.b10U));
    EXPECT_TRUE(Gleich(a.b10.oben, g.b10O));
    EXPECT_TRUE(Gleich(a.b10LR.unten, g.b10LrU));
    EXPECT_TRUE(Gleich(a.b10LR.oben, g.b10LrO));
    EXPECT_TRUE(Gleich(a.formLR.unten, g.formLrU));
    EXPECT_TRUE(Gleich(a.formLR.oben, g.formLrO));
    EXPECT_TRUE(Gleich(a.skalaLR.unten, g.skalaLrU));
    EXPECT_TRUE(Gleich(a.skalaLR.oben, g.skalaLrO));
}

} // namespace

TEST(Weibull, EinzelgruppenWieR)
{
    for (const auto &g : Gruppen()) {
        const auto a = WeibullEinzelgruppe(g.t, g.d);
        PruefeGegenR(g, a);
        EXPECT_EQ(a.n, int(g.t.size()));
        EXPECT_EQ(a.ausfaelle + a.aussetzer, a.n);
    }
}

TEST(Weibull, SchrithalbierungVonSchlechtemStart)
{
    // Far from the maximum the full Newton step lowers the likelihood; halving it still reaches R's
    // numbers for the small group B.
    const auto &g = Gruppen()[1];
    WeibullOptionen opt;
    opt.start = Eigen::Vector2d(8.0, 1.5);
    const auto a = WeibullEinzelgruppe(g.t, g.d, opt);
    EXPECT_GT(a.fit.halbierungen, 0);
    PruefeGegenR(g, a);
}

TEST(Weibull, Verweigerungen)
{
    struct Fall {
        std::vector<double> t;
        std::vector<bool> d;
        const char *teil; // part of the message
    };
    const Fall faelle[] = {
        { { 1000, 2000, 3000 }, { 0, 0, 0 }, "Weniger als zwei Ausfälle (0)" },
        { { 1000, 2000, 3000 }, { 1, 0, 0 }, "Weniger als zwei Ausfälle (1)" },
        // tied failures with no device beyond them: the likelihood grows without end as σ → 0
        { { 1500, 1500, 1500, 1200 }, { 1, 1, 1, 0 }, "derselben Zyklenzahl" },
        { { 1500, 1500, 1500, 1500 }, { 1, 1, 1, 0 }, "derselben Zyklenzahl" },
        { { 1500, -3, 1600 }, { 1, 1, 1 }, "keine positive Zahl" },
        { {}, {}, "Weniger als zwei Ausfälle" },
    };
    for (const auto &f : faelle) {
        const auto a = WeibullEinzelgruppe(f.t, f.d);
        EXPECT_FALSE(a.ok());
        EXPECT_NE(a.fit.fehler.find(f.teil), std::string::npos) << a.fit.fehler;
    }
    // a design whose second column repeats the first
    Eigen::MatrixXd X(4, 2);
    X << 1, 2, 1, 2, 1, 2, 1, 2;
    const auto fit = WeibullAnpassen(X, { 1000, 2000, 3000, 4000 }, { true, true, true, false });
    EXPECT_FALSE(fit.ok);
    EXPECT_NE(fit.fehler.find("Singulärer Versuchsplan"), std::string::npos) << fit.fehler;
}

TEST(Weibull, BernardRaengeMitAussetzern)
{
    // Without suspensions the ranks are Bernard's (j − 0.3)/(n + 0.4); a suspension before a failure
    // raises the next order number by (n + 1 − previous)/(1 + devices beyond): here n = 5, the device
    // suspended at 150 makes the failure at 200 number 1 + (6 − 1)/(1 + 3) = 2.25 and the one at 300
    // 2.25 + (6 − 2.25)/(1 + 2) = 3.5; the suspension at 300 sorts after the failure at 300.
    const auto p = BernardRaenge({ 300, 100, 150, 200, 300 }, { true, true, false, true, false });
    ASSERT_EQ(p.size(), 5u);
    EXPECT_DOUBLE_EQ(p[0].zyklen, 100);
    EXPECT_DOUBLE_EQ(p[0].f, 0.7 / 5.4);
    EXPECT_FALSE(p[1].ausfall);
    EXPECT_DOUBLE_EQ(p[2].f, (2.25 - 0.3) / 5.4);
    EXPECT_TRUE(p[3].ausfall);
    EXPECT_DOUBLE_EQ(p[3].f, (3.5 - 0.3) / 5.4);
    EXPECT_FALSE(p[4].ausfall);
}

namespace {
// C: dT <- c(rep(80, 8), rep(120, 8)); tC and dC below; f <- survreg(Surv(tC, dC) ~ log(dT), dist =
// "weibull")
std::vector<LebensdauerEinheit> CoffinMansonSatz()
{
    const double t[] = { 52000, 61000, 70500, 78000, 90500, 100000, 100000, 100000, 14500, 17200, 19800,
        22600, 25900, 29800, 33100, 35000 };
    const int d[] = { 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0 };
    std::vector<LebensdauerEinheit> e;
    for (int i = 0; i < 16; ++i)
        e.push_back({ t[i], d[i] == 1, i < 8 ? 80.0 : 120.0, i < 8 ? 353.15 : 373.15, 2.0 });
    return e;
}
} // namespace

TEST(Lebensmodell, CoffinMansonWieR)
{
    const auto m = LebensmodellAnpassen(CoffinMansonSatz());
    ASSERT_TRUE(m.ok) << m.fehler;
    // C loglik=-134.435390057963 b0=25.0303158285887 b1=-3.08895452816119 logsigma=-1.26146181676134
    EXPECT_TRUE(Gleich(m.fit.loglik, -134.435390057963));
    EXPECT_TRUE(Gleich(m.fit.beta(0), 25.0303158285887));
    EXPECT_TRUE(Gleich(m.fit.beta(1), -3.08895452816119));
    EXPECT_TRUE(Gleich(m.fit.logSigma, -1.26146181676134));
    // C V11=3.71415767511005 V12=-0.802860462867132 V22=0.173861131223569 V33=0.0587878211568588
    EXPECT_TRUE(Gleich(m.fit.kovarianz(0, 0), 3.71415767511005));
    EXPECT_TRUE(Gleich(m.fit.kovarianz(0, 1), -0.802860462867132));
    EXPECT_TRUE(Gleich(m.fit.kovarianz(1, 1), 0.173861131223569));
    EXPECT_TRUE(Gleich(m.fit.kovarianz(2, 2), 0.0587878211568588));
    // C exponent=3.08895452816119 exponent_u90=2.40310553202315 exponent_o90=3.77480352429922
    // form=3.53057877617361
    EXPECT_TRUE(Gleich(m.exponent.wert, 3.08895452816119));
    EXPECT_TRUE(Gleich(m.exponent.unten, 2.40310553202315));
    EXPECT_TRUE(Gleich(m.exponent.oben, 3.77480352429922));
    EXPECT_TRUE(Gleich(m.form, 3.53057877617361));
    EXPECT_EQ(m.einstellungen, 2);
    EXPECT_EQ(m.ausfaelle, 12);
    // B10 at ΔTj = 80 K is the model's 10 % quantile: exp(b0 + b1 ln 80 + σ ln(−ln 0.9))
    EXPECT_TRUE(Gleich(m.B10(80),
        std::exp(25.0303158285887 - 3.08895452816119 * std::log(80.0)
            + std::exp(-1.26146181676134) * std::log(-std::log(0.9)))));
}

TEST(Lebensmodell, NichtBestimmbarerTermWirdFestGehalten)
{
    // Two settings carry one exponent: the temperature term is held at Q = 1500 K as an offset.
    // R: g <- survreg(Surv(tC, dC) ~ log(dT) + offset(1500 / TK), dist = "weibull")
    //    C_fest loglik=-134.435390057963 b0=18.3224606198404 b1=-2.52748639702342 se_b1=0.416966582861948
    LebensmodellOptionen opt;
    opt.mitTemperatur = true;
    opt.festTemperatur = 1500;
    const auto m = LebensmodellAnpassen(CoffinMansonSatz(), opt);
    ASSERT_TRUE(m.ok) << m.fehler;
    ASSERT_EQ(m.koeffizienten.size(), 3u);
    EXPECT_EQ(m.koeffizienten[2].name, "Q");
    EXPECT_TRUE(m.koeffizienten[2].fest);
    EXPECT_DOUBLE_EQ(m.koeffizienten[2].wert, 1500);
    EXPECT_TRUE(Gleich(m.fit.loglik, -134.435390057963));
    EXPECT_TRUE(Gleich(m.koeffizienten[0].wert, 18.3224606198404));
    EXPECT_TRUE(Gleich(m.exponent.wert, 2.52748639702342));
    EXPECT_TRUE(Gleich(m.koeffizienten[1].se, 0.416966582861948));
}

TEST(Lebensmodell, Verweigerungen)
{
    auto eine = CoffinMansonSatz();
    for (auto &e : eine)
        e.deltaTj = 80; // one swing only
    auto m = LebensmodellAnpassen(eine);
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.fehler.find("Zu wenige verschiedene Prüfbedingungen (1)"), std::string::npos) << m.fehler;

    // failures at 80 K alone, the devices at 120 K all suspended: the likelihood keeps rising as
    // the exponent runs off; no estimate, grouped by test or not
    auto einHub = CoffinMansonSatz();
    for (auto &e : einHub)
        if (e.deltaTj == 120)
            e.ausfall = false;
    for (int gruppiert : { 0, 1 }) {
        for (auto &e : einHub)
            e.einstellung = gruppiert ? (e.deltaTj == 80 ? 7 : 8) : 0;
        m = LebensmodellAnpassen(einHub);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.fehler, "Exponent nicht bestimmbar: Ausfälle bei nur einem Temperaturhub");
    }

    auto ausfaelle = CoffinMansonSatz();
    for (size_t i = 1; i < ausfaelle.size(); ++i)
        ausfaelle[i].ausfall = false;
    m = LebensmodellAnpassen(ausfaelle);
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.fehler.find("Weniger als zwei Ausfälle"), std::string::npos) << m.fehler;

    // three settings whose 1/T is an exact linear function of ln ΔTj: the temperature term cannot be
    // told apart from the exponent, so it is held at its given value instead of fitted
    auto kollinear = CoffinMansonSatz();
    for (size_t i = 0; i < kollinear.size(); ++i) {
        kollinear[i].deltaTj = i < 5 ? 60 : (i < 10 ? 80 : 120);
        kollinear[i].tjKelvin = 1 / (0.003 - 0.0001 * std::log(kollinear[i].deltaTj));
    }
    LebensmodellOptionen opt;
    opt.mitTemperatur = true;
    opt.festTemperatur = 0;
    m = LebensmodellAnpassen(kollinear, opt);
    ASSERT_TRUE(m.ok) << m.fehler;
    EXPECT_TRUE(m.koeffizienten[2].fest);
}

TEST(Weibull, AusfallentscheidungAusDenQuellen)
{
    const double keine = std::numeric_limits<double>::quiet_NaN();
    struct Fall {
        double letzter, grenze, ende;
        bool ausfall;
        double zyklen;
        Ausfallquelle quelle;
    };
    const Fall faelle[] = {
        { 5000, keine, keine, false, 5000, Ausfallquelle::Keine }, // survived: suspension at its last row
        { 5000, 4200, keine, true, 4200, Ausfallquelle::Grenzstopp }, // stopped at a limit
        { 5000, keine, 3900, true, 3900, Ausfallquelle::Lebensende },
        { 5000, 4200, 3900, true, 3900, Ausfallquelle::Lebensende }, // the earlier source wins
        { 5000, 0, keine, false, 5000, Ausfallquelle::Keine }, // no cycle: no stop
    };
    for (const auto &f : faelle) {
        GeraetAusfallDaten d;
        d.letzterZyklus = f.letzter;
        d.grenzStopp = f.grenze;
        d.lebensende = f.ende;
        const auto e = EntscheideAusfall(d);
        EXPECT_EQ(e.ausfall, f.ausfall);
        EXPECT_EQ(e.zyklen, f.zyklen);
        EXPECT_EQ(e.quelle, f.quelle);
    }
}

TEST(Lebensmodell, GeraeteEinesVersuchsSindEineEinstellung)
{
    // Measured swings scatter a little from device to device; grouped by their test, two tests stay
    // two conditions, so the temperature term is held instead of fitted to the scatter.
    auto e = CoffinMansonSatz();
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].deltaTj += 0.1 * double(i % 3);
        e[i].tjKelvin += 0.2 * double(i % 4);
        e[i].einstellung = i < 8 ? 17 : 18;
    }
    LebensmodellOptionen opt;
    opt.mitTemperatur = true;
    auto m = LebensmodellAnpassen(e, opt);
    ASSERT_TRUE(m.ok) << m.fehler;
    EXPECT_EQ(m.einstellungen, 2);
    EXPECT_TRUE(m.koeffizienten[2].fest);
    for (auto &x : e)
        x.einstellung = 0; // ungrouped: every distinct value is a condition
    m = LebensmodellAnpassen(e, opt);
    ASSERT_TRUE(m.ok) << m.fehler;
    EXPECT_GT(m.einstellungen, 3);
    EXPECT_FALSE(m.koeffizienten[2].fest);
}

namespace {

// Key=value pairs of weibull_intervalle_referenz.txt for one data set (its lines start with the name).
std::map<std::string, double> RIntervalle(const std::string &satz)
{
    const std::string dir = std::string(VELKA_AUSWERTUNG_FIXTURES "/");
    std::ifstream f(dir + "weibull_intervalle_referenz.txt");
    std::map<std::string, double> m;
    std::string zeile;
    while (std::getline(f, zeile)) {
        std::istringstream in(zeile);
        std::string name, paar;
        in >> name;
        if (name != satz)
            continue;
        while (in >> paar) {
            const auto gl = paar.find('=');
            m[paar.substr(0, gl)] = std::stod(paar.substr(gl + 1));
        }
    }
    return m;
}

} // namespace

// Failures known only between two looks (interval-censored, the likelihood term F(b) − F(a)),
// beside exact failures, suspensions and a failure before the first look, against R's
// survreg(Surv(von, bis, type = "interval2") ~ 1, dist = "weibull") (weibull_intervalle_referenz.R,
// its output beside it) to 1e-8 relative: the data sets are read from the same files R read.
TEST(Weibull, IntervallzensierteAusfaelleWieR)
{
    const std::string dir = std::string(VELKA_AUSWERTUNG_FIXTURES "/");
    for (const auto &[satz, datei] : { std::pair<std::string, std::string> { "IA", "weibull_intervalle_a.txt" },
             { "IB", "weibull_intervalle_b.txt" } }) {
        const auto z = LiesZahlendatei(dir + datei, 1);
        ASSERT_TRUE(z.fehler.empty()) << z.fehler;
        std::vector<double> zyklen;
        std::vector<bool> ausfall;
        WeibullOptionen opt;
        int intervalle = 0;
        for (const auto &r : z.zeilen) {
            const bool ausgesetzt = r.size() < 2;
            zyklen.push_back(ausgesetzt ? r[0] : r[1]);
            ausfall.push_back(!ausgesetzt);
            opt.intervallUnten.push_back(ausgesetzt || r[0] == r[1] ? std::nan("") : r[0]);
            intervalle += !ausgesetzt && r[0] != r[1];
        }
        EXPECT_GE(intervalle, 5) << satz;
        const auto r = RIntervalle(satz);
        ASSERT_EQ(r.count("loglik"), 1u) << satz;
        const auto a = WeibullEinzelgruppe(zyklen, ausfall, opt);
        ASSERT_TRUE(a.ok()) << a.fit.fehler;
        auto rel = [](double a, double b) { return std::abs(a - b) / std::abs(b); };
        EXPECT_LT(rel(a.fit.loglik, r.at("loglik")), 1e-8) << satz << " " << a.fit.loglik;
        EXPECT_LT(rel(a.form.wert, r.at("form")), 1e-8) << satz << " " << a.form.wert;
        EXPECT_LT(rel(a.form.unten, r.at("form_u90")), 1e-8) << satz;
        EXPECT_LT(rel(a.form.oben, r.at("form_o90")), 1e-8) << satz;
        EXPECT_LT(rel(a.skala.wert, r.at("skala")), 1e-8) << satz;
        EXPECT_LT(rel(a.skala.unten, r.at("skala_u90")), 1e-8) << satz;
        EXPECT_LT(rel(a.skala.oben, r.at("skala_o90")), 1e-8) << satz;
        EXPECT_LT(rel(a.b10.wert, r.at("b10")), 1e-8) << satz;
        EXPECT_LT(rel(a.b10.unten, r.at("b10_u90")), 1e-8) << satz;
        EXPECT_LT(rel(a.b10.oben, r.at("b10_o90")), 1e-8) << satz;
        EXPECT_EQ(a.n, int(zyklen.size()));
        // Taken as exact failures at the first look after them, the fit is another one.
        const auto exakt = WeibullEinzelgruppe(zyklen, ausfall);
        ASSERT_TRUE(exakt.ok());
        EXPECT_GT(rel(exakt.fit.loglik, r.at("loglik")), 1e-3) << satz;
    }
    // The last look before the failure must lie before the first after it.
    WeibullOptionen opt;
    opt.intervallUnten = { 900, std::nan(""), std::nan("") };
    const auto falsch = WeibullEinzelgruppe({ 800, 1200, 1500 }, { true, true, true }, opt);
    EXPECT_FALSE(falsch.ok());
    EXPECT_NE(falsch.fit.fehler.find("liegt nicht vor"), std::string::npos) << falsch.fit.fehler;
}

// An end of life is a failure between the last look below the limit and the first at or above it;
// the bench's limit stop is exact.
TEST(Weibull, LebensendeIstEinIntervall)
{
    GeraetAusfallDaten d;
    d.letzterZyklus = 20000;
    d.lebensende = 9850;
    d.lebensendeVon = 9840;
    const auto e = EntscheideAusfall(d);
    EXPECT_TRUE(e.ausfall);
    EXPECT_EQ(e.quelle, Ausfallquelle::Lebensende);
    EXPECT_EQ(e.zyklen, 9850);
    EXPECT_EQ(e.von, 9840);
    d.grenzStopp = 9000;
    const auto g = EntscheideAusfall(d);
    EXPECT_EQ(g.quelle, Ausfallquelle::Grenzstopp);
    EXPECT_TRUE(std::isnan(g.von));
}
