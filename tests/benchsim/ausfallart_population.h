#pragma once
// Simulated devices with a known failure mode for the failure-mode evaluation: the bench simulator's
// device model (its Cauer ladder of the IGBT module's layers) measured as a lab does — a thermal-
// impedance measurement (steady heating, cooling sampled 10 µs … 400 s) five times when new, then
// power cycling until the device's damage reaches its end, then five measurements again; the forward
// voltage at the start of every load phase is the trend for the bond wires.

#include "ausfallart.h"
#include "devicemodel.h"

#include <QVector>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ausfallart_population {

struct Geraet {
    benchsim::FailureMode mode = benchsim::FailureMode::None;
    std::string schicht; // the layer the mode degrades ("" for none)
    double zyklen = 0; // cycles run
    std::vector<auswertung::Abkuehlkurve> kurven; // the measurements in cycle order
    auswertung::VfVerlauf vf;
};

inline QVector<double> Messzeiten()
{
    QVector<double> t;
    for (int i = 0; i < 300; ++i)
        t.append(1e-5 * std::pow(4e7, i / 299.0));
    return t;
}

// One device: its own seed, its mode, the damage at which it is judged (1: its drawn life).
inline Geraet Simuliere(std::uint64_t seed, benchsim::FailureMode mode, double endSchaden, int messungen = 5)
{
    Geraet g;
    g.mode = mode;
    benchsim::RandomSource rng(seed);
    benchsim::AgeingLaw gesetz;
    gesetz.nominalCycles = 3000; // short lives: a few hundred cycles to the end
    benchsim::DeviceModel dev(rng, gesetz, { benchsim::DeviceType::IgbtModule, mode });
    if (dev.agedLayer() >= 0)
        g.schicht = dev.ladder().layer(dev.agedLayer()).name;
    g.mode = dev.failureMode();
    const QVector<double> zeiten = Messzeiten();
    const std::vector<double> t(zeiten.begin(), zeiten.end());
    constexpr double kMessstrom = 150, kKuehlung = 40, kHeizen = 200;
    auto messen = [&](double zyklus) {
        double p = 0;
        const QVector<double> temp = dev.zthMeasurement(kMessstrom, kKuehlung, zeiten, kHeizen, &p);
        g.kurven.push_back({ zyklus, p, t, std::vector<double>(temp.begin(), temp.end()) });
    };
    for (int i = 0; i < messungen; ++i)
        messen(i);
    benchsim::MeasureWindow fenster;
    double zyklus = 0;
    dev.settle();
    while (dev.damage() < endSchaden && zyklus < 200000) {
        dev.beginLoad(250, kKuehlung);
        dev.evolve(2.0, 250, kKuehlung);
        const benchsim::CycleResult r = dev.endLoad(kKuehlung, fenster);
        dev.evolve(2.0, 0, kKuehlung);
        dev.age(r);
        ++zyklus;
        g.vf.zyklen.push_back(zyklus);
        g.vf.werte.push_back(r.vfStart);
    }
    g.zyklen = zyklus;
    for (int i = 0; i < messungen; ++i)
        messen(zyklus + i);
    return g;
}

// The evaluation as the command line runs it: the module's default table, t_min after the
// switch-off transient.
inline auswertung::Ausfallart Bewerte(const Geraet &g)
{
    auswertung::AusfallartOptionen o;
    o.zth.ab = 1e-4;
    o.zth.leistung = g.kurven.front().leistung;
    return auswertung::BewerteAusfallart(
        g.kurven, auswertung::StandardSchichten(auswertung::Bauform::IgbtModul), o, &g.vf);
}

} // namespace ausfallart_population
