// The simulator's heat path as a Cauer ladder of the device type's layers: its Foster form against
// the exact one (rational arithmetic), its layers against the evaluation's tables, the state carried
// through a rebuild, every failure mode ageing its own layer (and nothing else), the truth table a
// test reads, and simulated devices of every mode through the failure-mode evaluation (the long
// form is bench/ausfallart).

#include "ausfallart_population.h"
#include "benchconfig.h"
#include "benchsim_fixtures.h"
#include "benchsimulation.h"
#include "devicemodel.h"
#include "leiter_fixtures.h"
#include "thermalladder.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace benchsim;

namespace {

std::vector<auswertung::CauerGlied> Glieder(const ThermalLadder &l)
{
    std::vector<auswertung::CauerGlied> g;
    for (size_t k = 0; k < l.elementR().size(); ++k)
        g.push_back({ l.elementR()[k], l.elementC()[k] });
    return g;
}

} // namespace

TEST(SimulatorLadder, FosterFormIsTheExactOneAndTheLayersAreTheEvaluationsTables)
{
    const std::pair<DeviceType, auswertung::Bauform> typen[] = {
        { DeviceType::IgbtModule, auswertung::Bauform::IgbtModul },
        { DeviceType::To247, auswertung::Bauform::To247 },
        { DeviceType::PressPack, auswertung::Bauform::PressPack },
    };
    for (const auto &[typ, bauform] : typen) {
        const auswertung::Schichttabelle tabelle = auswertung::StandardSchichten(bauform);
        const std::vector<LayerSpec> schichten = defaultLayers(typ);
        EXPECT_EQ(deviceTypeName(typ), tabelle.bauform);
        ASSERT_EQ(schichten.size(), tabelle.schichten.size());
        double cBis = 0;
        for (size_t k = 0; k < schichten.size(); ++k) {
            cBis += schichten[k].c;
            EXPECT_EQ(schichten[k].name, tabelle.schichten[k].name);
            EXPECT_NEAR(cBis / tabelle.schichten[k].cBis, 1, 1e-12) << schichten[k].name;
            EXPECT_DOUBLE_EQ(schichten[k].r, tabelle.schichten[k].r) << schichten[k].name;
        }
        // The ladder's Foster form (eigenvalues in double) against the exact poles and residues.
        ThermalLadder leiter(schichten);
        leiter.setLayerFactor(1, 1.7); // an aged die attach as well
        const auto exakt = leiter_test::FosterExakt(Glieder(leiter)); // rising τ
        const auto &f = leiter.foster(); // falling τ
        ASSERT_EQ(f.size(), exakt.size());
        double summe = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            const auto &e = exakt[exakt.size() - 1 - i];
            EXPECT_NEAR(f[i].tau / e.tau, 1, 1e-9) << deviceTypeName(typ) << " term " << i;
            EXPECT_NEAR(f[i].r, e.r, 1e-9 * leiter.totalR()) << deviceTypeName(typ) << " term " << i;
            summe += f[i].r;
        }
        EXPECT_NEAR(summe / leiter.totalR(), 1, 1e-10);
    }
}

TEST(SimulatorLadder, ARebuildKeepsTheNodeTemperatures)
{
    // Heated for 3 s (the state is far from steady), then the system solder's resistance doubled:
    // the junction and every layer's top keep their temperatures.
    ThermalLadder leiter(defaultLayers(DeviceType::IgbtModule));
    std::vector<double> theta;
    for (const FosterTerm &t : leiter.foster())
        theta.push_back(300 * t.r * (1 - std::exp(-3.0 / t.tau)));
    std::vector<double> vorher;
    for (int k = 0; k <= leiter.layerCount(); ++k)
        vorher.push_back(leiter.layerTopTemp(theta, k));
    double tj = 0;
    for (double x : theta)
        tj += x;
    EXPECT_NEAR(vorher[0], tj, 1e-9 * tj); // the chip's top is the junction
    leiter.setLayerFactor(leiter.layerOfRole(LayerRole::SystemSolder), 2.0, &theta);
    double tjNachher = 0;
    for (double x : theta)
        tjNachher += x;
    EXPECT_NEAR(tjNachher, tj, 1e-9 * tj);
    for (int k = 0; k <= leiter.layerCount(); ++k)
        EXPECT_NEAR(leiter.layerTopTemp(theta, k), vorher[size_t(k)], 1e-8 * tj) << k;
}

TEST(SimulatorLadder, EveryFailureModeAgesItsOwnLayer)
{
    struct Fall {
        FailureMode mode;
        LayerRole rolle; // the layer that must change (Chip: none)
        bool vfSteigt;
        bool rthJcSteigt;
    };
    const Fall faelle[] = {
        { FailureMode::DieAttach, LayerRole::DieAttach, false, true },
        { FailureMode::SystemSolder, LayerRole::SystemSolder, false, true },
        { FailureMode::Interface, LayerRole::Interface, false, false },
        { FailureMode::BondWire, LayerRole::Chip, true, false },
        { FailureMode::None, LayerRole::Chip, false, false },
    };
    for (const Fall &f : faelle) {
        RandomSource rng(11);
        AgeingLaw gesetz;
        gesetz.nominalCycles = 2000;
        DeviceModel dev(rng, gesetz, { DeviceType::IgbtModule, f.mode });
        const std::string name = failureModeKey(f.mode);
        EXPECT_EQ(dev.failureMode(), f.mode);
        const std::vector<FosterTerm> neu = dev.ladder().foster();
        MeasureWindow w;
        CycleResult erster, letzter;
        int zyklus = 0;
        dev.settle();
        while (dev.damage() < 1.05 && zyklus < 100000) {
            dev.beginLoad(250, 40);
            dev.evolve(2, 250, 40);
            letzter = dev.endLoad(40, w);
            dev.evolve(2, 0, 40);
            dev.age(letzter);
            if (zyklus++ == 20)
                erster = letzter;
        }
        ASSERT_GE(dev.damage(), 1.05) << name;
        const int geaendert = f.rolle == LayerRole::Chip ? -1 : dev.ladder().layerOfRole(f.rolle);
        EXPECT_EQ(dev.agedLayer(), geaendert) << name;
        for (int k = 0; k < dev.ladder().layerCount(); ++k) {
            if (k == geaendert)
                EXPECT_GT(dev.ladder().layerFactor(k), 1.3) << name;
            else
                EXPECT_EQ(dev.ladder().layerFactor(k), 1.0) << name << " " << dev.ladder().layer(k).name;
        }
        if (geaendert < 0) {
            ASSERT_EQ(dev.ladder().foster().size(), neu.size());
            for (size_t i = 0; i < neu.size(); ++i)
                EXPECT_EQ(dev.ladder().foster()[i].r, neu[i].r) << name;
        }
        // Rth junction–case as the bench reports it, and the forward voltage at the start of the load.
        const double rthAnstieg = letzter.rthA / erster.rthA - 1;
        if (f.rthJcSteigt)
            EXPECT_GT(rthAnstieg, 0.15) << name;
        else
            EXPECT_LT(std::abs(rthAnstieg), 0.03) << name;
        const double vfAnstieg = letzter.vfStart / erster.vfStart - 1;
        if (f.vfSteigt)
            EXPECT_GT(vfAnstieg, 0.02) << name;
        else
            EXPECT_LT(vfAnstieg, 0.01) << name;
    }
}

TEST(SimulatorLadder, ThePlantDrawsTheModesAndTellsTheTruth)
{
    BenchConfig config;
    QString fehler, hilfe;
    bool hilfeVerlangt = false;
    ASSERT_TRUE(parseBenchArguments({ "benchsim", "--devices", "8", "--seed", "4", "--failure-modes",
                                        "chiplot,systemlot,bonddraht,waermeleitschicht,unveraendert",
                                        "--device-type", "TO-247" },
        config, fehler, hilfeVerlangt, hilfe))
        << fehler.toStdString();
    EXPECT_EQ(config.deviceType, DeviceType::To247);
    EXPECT_EQ(config.failureModes.size(), 5);
    BenchConfig schlecht;
    EXPECT_FALSE(parseBenchArguments({ "benchsim", "--failure-modes", "chiplot,lot" }, schlecht, fehler,
        hilfeVerlangt, hilfe));
    EXPECT_TRUE(fehler.contains(QStringLiteral("lot")));
    EXPECT_FALSE(parseBenchArguments({ "benchsim", "--device-type", "TO-220" }, schlecht, fehler, hilfeVerlangt,
        hilfe));

    BenchSimulation sim(config);
    const QStringList zeilen = sim.failureModeTable().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(zeilen.size(), sim.deviceCount() + 1);
    EXPECT_EQ(zeilen[0], QStringLiteral("Geraet;Position;Ausfallart;Schicht"));
    QSet<QString> arten;
    for (int p = 1; p <= sim.deviceCount(); ++p) {
        const QStringList f = zeilen[p].split(QLatin1Char(';'));
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0].toInt(), sim.deviceNumber(p));
        EXPECT_EQ(f[1].toInt(), p);
        const DeviceModel &d = sim.device(p);
        EXPECT_EQ(f[2], QLatin1String(failureModeKey(d.failureMode())));
        // The TO-247 has no system solder (its lead frame is the case): that mode ages its die attach.
        EXPECT_NE(d.failureMode(), FailureMode::SystemSolder);
        EXPECT_EQ(f[3], d.agedLayer() < 0 ? QStringLiteral("-")
                                          : QString::fromStdString(d.ladder().layer(d.agedLayer()).name));
        arten.insert(f[2]);
    }
    EXPECT_GE(arten.size(), 3) << sim.failureModeTable().toStdString();
    // The same seed, the same truth; without a mode list every device ages as before (mixed).
    EXPECT_EQ(BenchSimulation(config).failureModeTable(), sim.failureModeTable());
    BenchSimulation gemischt(benchsim::testing::smallPlant());
    for (int p = 1; p <= gemischt.deviceCount(); ++p)
        EXPECT_EQ(gemischt.device(p).failureMode(), FailureMode::Mixed);
}

TEST(SimulatorLadder, SimulatedDevicesOfEveryModeAreJudgedRight)
{
    // One device of each mode, measured when new and at its end: the verdict is the truth.
    const FailureMode arten[] = { FailureMode::DieAttach, FailureMode::SystemSolder, FailureMode::BondWire,
        FailureMode::Interface, FailureMode::Mixed, FailureMode::None };
    std::uint64_t seed = 100;
    for (FailureMode art : arten) {
        const ausfallart_population::Geraet g = ausfallart_population::Simuliere(seed++, art, 1.05);
        const auswertung::Ausfallart a = ausfallart_population::Bewerte(g);
        EXPECT_EQ(auswertung::VerdiktSchluessel(a.verdikt), failureModeKey(art))
            << a.schicht << " ΔR " << a.deltaR << " Vf " << a.vfAnstiegProzent << " %";
        if (art == FailureMode::DieAttach || art == FailureMode::SystemSolder || art == FailureMode::Interface)
            EXPECT_EQ(a.schicht, g.schicht);
    }
}
