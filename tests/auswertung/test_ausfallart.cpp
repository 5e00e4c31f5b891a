// The failure-mode evaluation against exact Cauer ladders: the ladder → Foster step in rational
// arithmetic checked against the impedance identity, then devices with one layer's resistance
// raised, clean and with noise (the long form is bench/ausfallart_leiter), the layer tables, the
// forward-voltage rule and the reading of a layer file.

#include "ausfallart.h"
#include "leiter_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace auswertung;

namespace {

const Schichttabelle &Modul()
{
    static const Schichttabelle t = StandardSchichten(Bauform::IgbtModul);
    return t;
}

int Benannt(const Ausfallart &a)
{
    return a.verdikt == Verdikt::Unveraendert ? -1 : a.schichtIndex;
}

} // namespace

TEST(Ausfallart, ExactLadderToFoster)
{
    // Three layers of three elements: the Foster network has the ladder's impedance at every
    // frequency, its resistances sum to the ladder's, and it agrees with the 50-digit Jacobi form.
    const auto leiter = leiter_test::Leiter({ { 0.02, 0.01 }, { 0.1, 0.3 }, { 0.05, 5 } });
    const auto f = leiter_test::FosterExakt(leiter);
    ASSERT_EQ(f.size(), leiter.size());
    double r = 0;
    for (const auto &g : f)
        r += g.r;
    EXPECT_NEAR(r, 0.17, 1e-15);
    for (double s : { 1e-3, 1e-1, 1.0, 10.0, 1e3, 1e5 })
        EXPECT_NEAR(FosterImpedanz(f, s) / CauerImpedanz(leiter, s), 1, 1e-13) << s;
    const auto jacobi = CauerNachFoster(leiter);
    for (size_t k = 0; k < f.size(); ++k) {
        EXPECT_NEAR(f[k].tau / jacobi[k].tau, 1, 1e-12) << k;
        EXPECT_NEAR(f[k].r / jacobi[k].r, 1, 1e-10) << k;
    }
}

TEST(Ausfallart, CleanLaddersNameEveryLayer)
{
    // The module as the table has it; every layer raised by 5 and by 50 %: named, ΔR to 2 % (the
    // cooler, slowest and last, to 5 %), and the unchanged device "unverändert".
    std::mt19937_64 zufall(1);
    for (int k = 0; k < int(Modul().schichten.size()); ++k)
        for (double d : { 0.05, 0.5 }) {
            leiter_test::Fall f;
            f.lagen = leiter_test::Lagen(Modul());
            f.schicht = k;
            f.faktor = 1 + d;
            const Ausfallart a = leiter_test::FallBewerten(f, Modul(), 0, zufall);
            EXPECT_EQ(Benannt(a), k) << Modul().schichten[size_t(k)].name << " +" << d;
            EXPECT_EQ(a.verdikt, VerdiktDerSchicht(Modul().schichten[size_t(k)].art));
            EXPECT_NEAR(a.deltaR / f.deltaR(), 1, k == 6 ? 0.05 : 0.02) << Modul().schichten[size_t(k)].name;
            EXPECT_GT(a.divergenzC, 0);
        }
    leiter_test::Fall f;
    f.lagen = leiter_test::Lagen(Modul());
    const Ausfallart a = leiter_test::FallBewerten(f, Modul(), 0, zufall);
    EXPECT_EQ(a.verdikt, Verdikt::Unveraendert);
    EXPECT_EQ(VerdiktSchluessel(a.verdikt), "unveraendert");
}

TEST(Ausfallart, NoisyLaddersShortForm)
{
    // 0.05 K noise, the changed layer holding 15 … 40 % of the path, changes of 10 and 30 % of the
    // three layers that fail in a test, and unchanged devices.
    std::mt19937_64 zufall(7);
    const int schichten[] = { 1, 3, 5 }; // Chiplot, Systemlot, Wärmeleitschicht
    int treffer = 0, faelle = 0;
    for (int k : schichten)
        for (double d : { 0.10, 0.30 })
            for (int i = 0; i < 2; ++i) {
                const leiter_test::Fall f = leiter_test::ZiehFall(Modul(), k, 1 + d, 0.15, zufall);
                const Ausfallart a = leiter_test::FallBewerten(f, Modul(), 0.05, zufall);
                ++faelle;
                treffer += Benannt(a) == k;
                if (Benannt(a) == k && d >= 0.2) {
                    EXPECT_NEAR(a.deltaR / f.deltaR(), 1, 0.10) << Modul().schichten[size_t(k)].name;
                }
                if (Benannt(a) == k) {
                    EXPECT_NEAR(a.deltaRProzentPfad, 100 * f.deltaR() / (f.deltaR() / (d * f.anteil())), 3);
                    EXPECT_GT(a.zyklusBis, a.zyklusVon);
                }
            }
    EXPECT_GE(treffer, faelle - 1);
    int unveraendert = 0;
    for (int i = 0; i < 4; ++i) {
        const leiter_test::Fall f = leiter_test::ZiehFall(Modul(), -1, 1, 0, zufall);
        unveraendert += leiter_test::FallBewerten(f, Modul(), 0.05, zufall).verdikt == Verdikt::Unveraendert;
    }
    EXPECT_EQ(unveraendert, 4);
}

TEST(Ausfallart, TooFewCurvesAndForwardVoltage)
{
    const auto zeiten = leiter_test::LogZeiten(200, 1e-5, 100);
    const auto f = leiter_test::FosterExakt(leiter_test::Leiter(leiter_test::Lagen(Modul())));
    const auto T = leiter_test::Abkuehlung(f, 200, 40, zeiten, 0, nullptr);
    AusfallartOptionen o;
    o.zth.leistung = 200;
    // No current curve: no verdict.
    const Ausfallart wenig = BewerteAusfallart({ { 0, 0, zeiten, T } }, {}, Modul(), o);
    EXPECT_EQ(wenig.verdikt, Verdikt::ZuWenigKurven);
    EXPECT_EQ(wenig.kurvenReferenz, 1);
    EXPECT_FALSE(wenig.meldung.empty());
    // Unchanged thermally, forward voltage with three steps of 0.6 %: bond wires.
    VfVerlauf vf;
    for (int i = 0; i < 400; ++i) {
        vf.zyklen.push_back(100.0 * i);
        vf.werte.push_back(1000 * (1 + 0.006 * (i / 100)));
    }
    const std::vector<Abkuehlkurve> kurven { { 0, 0, zeiten, T }, { 1, 0, zeiten, T }, { 2, 0, zeiten, T },
        { 3, 0, zeiten, T } };
    const Ausfallart bond = BewerteAusfallart(kurven, Modul(), o, &vf);
    EXPECT_EQ(bond.verdikt, Verdikt::Bonddraht);
    EXPECT_TRUE(bond.vfAuffaellig);
    EXPECT_NEAR(bond.vfAnstiegProzent, 1.8, 0.01);
    EXPECT_EQ(bond.vfStufen, 3);
    // The same steps with a changed system solder: mixed.
    auto lagen = leiter_test::Lagen(Modul());
    lagen[3].r *= 2;
    const auto T2 = leiter_test::Abkuehlung(
        leiter_test::FosterExakt(leiter_test::Leiter(lagen)), 200, 40, zeiten, 0, nullptr);
    const std::vector<Abkuehlkurve> gealtert { { 0, 0, zeiten, T }, { 1, 0, zeiten, T }, { 2, 0, zeiten, T2 },
        { 3, 0, zeiten, T2 } };
    const Ausfallart gemischt = BewerteAusfallart(gealtert, Modul(), o, &vf);
    EXPECT_EQ(gemischt.verdikt, Verdikt::Gemischt);
    EXPECT_EQ(gemischt.schicht, "Systemlot");
    // A flat trend with noise is no finding.
    VfVerlauf flach;
    std::mt19937_64 z(3);
    std::normal_distribution<double> n(0, 3);
    for (int i = 0; i < 400; ++i) {
        flach.zyklen.push_back(100.0 * i);
        flach.werte.push_back(1000 + n(z));
    }
    EXPECT_FALSE(VfPruefen(flach, o).auffaellig);
}

TEST(Ausfallart, LayerTablesAndLayerFile)
{
    for (Bauform b : { Bauform::IgbtModul, Bauform::To247, Bauform::PressPack }) {
        const Schichttabelle t = StandardSchichten(b);
        ASSERT_GE(t.schichten.size(), 5u) << t.bauform;
        for (size_t k = 1; k < t.schichten.size(); ++k)
            EXPECT_GT(t.schichten[k].cBis, t.schichten[k - 1].cBis) << t.bauform << " " << k;
        EXPECT_EQ(BauformAusName(BauformName(b)), b);
    }
    struct Fall {
        const char *text;
        size_t schichten;
        bool gut;
    };
    const Fall faelle[] = {
        { "Schicht;C_bis\nChip;0,02\nDie-Attach;0.035\nDCB;0.5\nSystemlot;0.58\nTIM;6\nKühler;150\n", 6,
            true },
        { "# Kommentar\n\nChip;0.02\r\nLot;0.01\n", 0, false }, // falling
        { "Chip 0.02\n", 0, false }, // no ';'
        { "Chip;0.02\nChiplot;abc\n", 0, false },
        { "", 0, false },
    };
    for (const auto &f : faelle) {
        std::istringstream ein(f.text);
        const SchichttabelleLesen l = LiesSchichttabelle(ein);
        EXPECT_EQ(l.fehler.empty(), f.gut) << f.text << l.fehler;
        EXPECT_EQ(l.tabelle.schichten.size(), f.gut ? f.schichten : l.tabelle.schichten.size());
    }
    std::istringstream ein("Chip;0.02\nDie-Attach;0.035\nDCB;0.5\nSystemlot;0.58\nTIM;6\nKühler;150\n");
    const auto t = LiesSchichttabelle(ein).tabelle;
    const Verdikt erwartet[] = { Verdikt::Chiplot, Verdikt::Chiplot, Verdikt::Systemlot, Verdikt::Systemlot,
        Verdikt::Waermeleitschicht, Verdikt::Waermeleitschicht };
    for (size_t k = 0; k < t.schichten.size(); ++k)
        EXPECT_EQ(VerdiktDerSchicht(t.schichten[k].art), erwartet[k]) << t.schichten[k].name;
    EXPECT_DOUBLE_EQ(t.schichten[0].cBis, 0.02);
}

TEST(Ausfallart, RBetweenPointsIsMonotone)
{
    const std::vector<double> c { 0.01, 0.1, 1 }, r { 0.1, 0.2, 0.4 };
    EXPECT_DOUBLE_EQ(RBeiC(c, r, 0.005), 0.05);
    EXPECT_DOUBLE_EQ(RBeiC(c, r, 0.1), 0.2);
    EXPECT_NEAR(RBeiC(c, r, std::sqrt(0.1)), 0.3, 1e-15); // linear in log C
    EXPECT_DOUBLE_EQ(RBeiC(c, r, 10), 0.4);
}

TEST(Ausfallart, DeltaROfTheLayerOverTheCycles)
{
    // The system solder starts to crack after cycle 40 000 and doubles its resistance by 100 000; five
    // reference curves and then one curve every 10 000 cycles, 0.02 K noise: ΔR follows the truth.
    auto lagen = leiter_test::Lagen(Modul());
    lagen[3].r = 0.06;
    const auto zeiten = leiter_test::LogZeiten(300, 1e-5, 400);
    std::mt19937_64 zufall(5);
    std::vector<Abkuehlkurve> kurven;
    std::vector<double> wahr;
    for (int i = 0; i < 5; ++i) {
        const auto f = leiter_test::FosterExakt(leiter_test::Leiter(lagen));
        kurven.push_back(
            { 100.0 * i, 0, zeiten, leiter_test::Abkuehlung(f, 300, 40, zeiten, 0.02, &zufall) });
    }
    for (int z = 10000; z <= 100000; z += 10000) {
        auto l = lagen;
        const double anstieg = z > 40000 ? (z - 40000) / 60000.0 : 0;
        l[3].r *= 1 + anstieg;
        wahr.push_back(lagen[3].r * anstieg);
        kurven.push_back({ double(z), 0, zeiten,
            leiter_test::Abkuehlung(
                leiter_test::FosterExakt(leiter_test::Leiter(l)), 300, 40, zeiten, 0.02, &zufall) });
    }
    AusfallartOptionen o;
    o.zth.leistung = 300;
    const auto verlauf = DeltaRUeberZyklen(kurven, Modul(), 3, o);
    ASSERT_EQ(verlauf.size(), 10u); // every curve after the five of the reference
    for (size_t i = 0; i < verlauf.size(); ++i) {
        const double zyklus = verlauf[i].first;
        const double soll = zyklus < 10000 ? 0 : wahr[size_t(zyklus / 10000) - 1];
        EXPECT_NEAR(verlauf[i].second, soll, 0.003 + 0.1 * soll) << zyklus;
    }
    // The whole run judged at once: the system solder, over the cycles of both ends.
    const Ausfallart a = BewerteAusfallart(kurven, Modul(), o);
    EXPECT_EQ(a.verdikt, Verdikt::Systemlot);
    EXPECT_EQ(a.schicht, "Systemlot");
    EXPECT_EQ(a.zyklusVon, 0);
    EXPECT_EQ(a.zyklusBis, 100000);
}

TEST(Ausfallart, NoiseBandRestsOnBothGroupsAndTheirDegreesOfFreedom)
{
    // The band's factor: the Student quantile at the tail of z (R: qt(pnorm(-4), 8, lower.tail =
    // FALSE); qt(0.975, 8)); without differences z itself.
    EXPECT_NEAR(BandFaktor(4, 8), 7.59505548450436, 1e-9);
    EXPECT_NEAR(BandFaktor(4, 4), 17.4482279923623, 1e-8);
    EXPECT_NEAR(BandFaktor(1.959963984540054, 8), 2.30600413520417, 1e-9);
    EXPECT_DOUBLE_EQ(BandFaktor(4, 0), 4);
    // An unchanged device whose reference curves happen to scatter little (0.01 K) and whose latest
    // curves scatter as a bench does (0.06 K): the scatter of the latest curves belongs to the band,
    // else the ordinary spread of their start temperatures reads as a change.
    const auto zeiten = leiter_test::LogZeiten(300, 1e-5, 400);
    std::mt19937_64 zufall(3);
    int unveraendert = 0;
    const int faelle = 4;
    for (int i = 0; i < faelle; ++i) {
        const leiter_test::Fall f = leiter_test::ZiehFall(Modul(), -1, 1, 0, zufall);
        const auto foster = leiter_test::FosterExakt(leiter_test::Leiter(f.lagen));
        double rth = 0;
        for (const auto &l : f.lagen)
            rth += l.r;
        const double p = 80 / rth;
        std::vector<Abkuehlkurve> ref, akt;
        for (int k = 0; k < 5; ++k)
            ref.push_back({ 100.0 * k, 0, zeiten, leiter_test::Abkuehlung(foster, p, 40, zeiten, 0.01, &zufall) });
        for (int k = 0; k < 5; ++k)
            akt.push_back(
                { 1e5 + 100.0 * k, 0, zeiten, leiter_test::Abkuehlung(foster, p, 40, zeiten, 0.06, &zufall) });
        AusfallartOptionen o;
        o.zth.leistung = p;
        const Ausfallart a = BewerteAusfallart(ref, akt, Modul(), o);
        EXPECT_EQ(a.freiheitsgrade, 8);
        EXPECT_NEAR(a.bandFaktor, 7.59505548450436, 1e-9);
        unveraendert += a.verdikt == Verdikt::Unveraendert;
        if (a.verdikt != Verdikt::Unveraendert)
            ADD_FAILURE() << "unverändert als " << a.schicht << " ΔR " << a.deltaRProzentPfad << " % gelesen";
    }
    EXPECT_EQ(unveraendert, faelle);
}
