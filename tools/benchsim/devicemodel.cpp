#include "devicemodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace benchsim {

namespace {
constexpr double kBoltzmannEv = 8.617333e-5; // eV/K
constexpr double kKelvin = 273.15;
// Rth junction-to-case rises by this share at end of life (damage 1) through solder fatigue.
constexpr double kRthRiseAtEol = 0.22;
// A set-up fault: the thermal interface's resistance rises by this share at damage 1.
constexpr double kInterfaceRiseAtEol = 0.40;
// Spread of every layer's resistance between devices (σ, relative).
constexpr double kLayerSpread = 0.04;
// The plant's rating of the nominal device: Rth junction–case (chip to the top of the thermal
// interface) and case–water (interface and cooler). The layer table's resistances are scaled to them
// part by part (their shares within each part and every capacitance kept, so the layers stay where
// the table puts them on the capacitance axis); for the IGBT module the device's own layers are 0.9
// times the table's, the bench's cooler a better one than the table's. The default load of 250 A swings
// the junction by about 100 K whatever the type.
constexpr double kRatedRjc = 0.150;
constexpr double kRatedRcw = 0.100;
constexpr double kMaxDamageEffect = 1.5;
constexpr double kSwitchOffTransientMv = 9.0; // decays with kTransientTauS after switch-off
constexpr double kTransientTauS = 25e-6;
constexpr double kVmNoiseMv = 0.03;

// Least-squares line y = a + b x.
void fitLine(const double *x, const double *y, int n, double &a, double &b)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    b = std::abs(d) < 1e-300 ? 0.0 : (n * sxy - sx * sy) / d;
    a = (sy - b * sx) / n;
}
} // namespace

double AgeingLaw::cyclesToFailure(double deltaT, double meanTemp) const
{
    if (deltaT < 1.0)
        return 1e300;
    const double arrhenius = std::exp(
        activationEnergy / kBoltzmannEv * (1.0 / (meanTemp + kKelvin) - 1.0 / (refMeanTemp + kKelvin)));
    return nominalCycles * std::pow(deltaT / refDeltaT, -exponent) * arrhenius;
}

const char *failureModeKey(FailureMode mode)
{
    switch (mode) {
    case FailureMode::Mixed:
        return "gemischt";
    case FailureMode::DieAttach:
        return "chiplot";
    case FailureMode::SystemSolder:
        return "systemlot";
    case FailureMode::BondWire:
        return "bonddraht";
    case FailureMode::Interface:
        return "waermeleitschicht";
    case FailureMode::None:
        return "unveraendert";
    }
    return "";
}

bool parseFailureMode(const QString &text, FailureMode &mode)
{
    for (FailureMode m : { FailureMode::Mixed, FailureMode::DieAttach, FailureMode::SystemSolder,
             FailureMode::BondWire, FailureMode::Interface, FailureMode::None })
        if (text.trimmed().compare(QLatin1String(failureModeKey(m)), Qt::CaseInsensitive) == 0) {
            mode = m;
            return true;
        }
    return false;
}

DeviceModel::DeviceModel(RandomSource &rng, const AgeingLaw &law, const DeviceSetup &setup)
    : m_rng(rng.nextBits())
    , m_law(law)
    , m_mode(setup.mode)
{
    // The heat path: the type's layers, each resistance spread a little per device. The first five
    // draws are taken as the plant always took them (chip, solder, base, case, sink), so a seed
    // keeps its devices' lives and voltages; further layers draw from a source seeded by them.
    std::vector<LayerSpec> layers = defaultLayers(setup.type);
    double tableJc = 0, tableCw = 0;
    for (const LayerSpec &l : layers)
        (l.role == LayerRole::Interface || l.role == LayerRole::Cooler ? tableCw : tableJc) += l.r;
    for (LayerSpec &l : layers)
        l.r *= l.role == LayerRole::Interface || l.role == LayerRole::Cooler ? kRatedRcw / tableCw
                                                                              : kRatedRjc / tableJc;
    double spread[5];
    for (double &x : spread)
        x = m_rng.normal(1.0, kLayerSpread);
    std::uint64_t layerBits = 0;
    std::memcpy(&layerBits, &spread[0], sizeof layerBits);
    RandomSource more(layerBits ^ 0x9e3779b97f4a7c15ULL);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].r *= i < 5 ? spread[i] : more.normal(1.0, kLayerSpread);
    m_ladder = ThermalLadder(layers);
    m_theta.assign(size_t(m_ladder.terms()), 0.0);
    m_offTheta = m_theta;
    for (const FosterTerm &t : m_ladder.foster())
        m_offTau.push_back(t.tau);
    m_caseLayer = m_ladder.layerOfRole(LayerRole::Interface);
    if (m_caseLayer < 0)
        m_caseLayer = m_ladder.layerCount() - 1;
    m_sinkLayer = m_ladder.layerOfRole(LayerRole::Cooler);
    if (m_sinkLayer < 0)
        m_sinkLayer = m_ladder.layerCount() - 1;

    m_vf0 = m_rng.normal(0.75, 0.02);
    m_vfR = m_rng.normal(0.0033, 0.0001);
    m_vfTc = m_rng.normal(0.0015, 0.0001);
    m_vm25 = m_rng.normal(580.0, 8.0);
    m_vmSlope = m_rng.normal(2.2, 0.05);
    m_vd25 = m_rng.normal(650.0, 8.0);
    m_vdSlope = m_rng.normal(1.9, 0.05);
    m_vgeth = m_rng.normal(5800.0, 80.0);
    m_lifeFactor = m_rng.weibullUnitMean(law.weibullShape);
    for (double &w : m_wireLimit)
        w = m_rng.uniform(0.55, 1.15);
    // The trend's own source is seeded from what was drawn, so the device stream above is unchanged.
    std::uint64_t bits = 0;
    const double seedSource = m_vf0 * 1e6 + m_vgeth;
    std::memcpy(&bits, &seedSource, sizeof bits);
    m_vfTrend = TrendModel(bits, TrendModel::Quantity::ForwardVoltage);

    // The layer that ages. Mixed: die attach or system solder, drawn from the same seed material.
    FailureMode thermal = m_mode;
    if (m_mode == FailureMode::Mixed)
        thermal = (bits >> 17) & 1 ? FailureMode::SystemSolder : FailureMode::DieAttach;
    int layer = -1;
    if (thermal == FailureMode::DieAttach)
        layer = m_ladder.layerOfRole(LayerRole::DieAttach);
    else if (thermal == FailureMode::SystemSolder) {
        layer = m_ladder.layerOfRole(LayerRole::SystemSolder);
        if (layer < 0) { // a type without system solder (the lead frame is the case): its die attach
            layer = m_ladder.layerOfRole(LayerRole::DieAttach);
            if (m_mode == FailureMode::SystemSolder)
                m_mode = FailureMode::DieAttach;
        }
    } else if (thermal == FailureMode::Interface)
        layer = m_ladder.layerOfRole(LayerRole::Interface);
    m_agedLayer = layer;
    if (layer >= 0 && thermal != FailureMode::Interface) {
        // Rth junction–case (junction to the top of the interface) rises by kRthRiseAtEol at damage 1.
        double rjc = 0;
        for (int i = 0; i < m_caseLayer; ++i)
            rjc += m_ladder.layerR(i);
        m_ageingGain = kRthRiseAtEol * rjc / m_ladder.layerR(layer);
    } else if (layer >= 0)
        m_ageingGain = kInterfaceRiseAtEol;
    m_vfWearOut = m_mode == FailureMode::Mixed || m_mode == FailureMode::BondWire;
}

double DeviceModel::layerAgeingFactor() const
{
    const double d = std::min(m_damage, kMaxDamageEffect);
    return 1.0 + m_ageingGain * d * d * d;
}

double DeviceModel::rthJunctionWater() const
{
    return m_ladder.totalR();
}

int DeviceModel::liftedBondWires() const
{
    return m_vfWearOut ? m_vfTrend.liftedSteps(m_damage) : 0;
}

void DeviceModel::evolve(double dt, double currentA, double coolant)
{
    if (dt <= 0)
        return;
    const std::vector<FosterTerm> &f = m_ladder.foster();
    const size_t n = f.size();
    if (currentA <= 0) {
        for (size_t i = 0; i < n; ++i)
            m_theta[i] *= std::exp(-dt / f[i].tau);
        return;
    }
    // The loss depends on Tj; hold it constant over sub-steps short against the chip's slower elements.
    const int steps = std::max(1, int(std::ceil(dt / 0.05)));
    const double h = dt / steps;
    std::vector<double> decay(n);
    for (size_t i = 0; i < n; ++i)
        decay[i] = std::exp(-h / f[i].tau);
    for (int s = 0; s < steps; ++s) {
        const double p = forwardVoltage(currentA, junctionTemp(coolant)) * currentA;
        for (size_t i = 0; i < n; ++i) {
            const double target = p * f[i].r;
            m_theta[i] = target + (m_theta[i] - target) * decay[i];
        }
    }
}

double DeviceModel::junctionTemp(double coolant) const
{
    double t = coolant;
    for (double th : m_theta)
        t += th;
    return t;
}

// The sensors: A on the case (the top of the thermal interface, below the base plate), B and KK on
// the heat sink (the top of the cooler, and its last element beside the water).
double DeviceModel::caseTemp(double coolant) const
{
    return coolant + m_ladder.layerTopTemp(m_theta, m_caseLayer);
}

double DeviceModel::basePlateTemp(double coolant) const
{
    return coolant + m_ladder.layerTopTemp(m_theta, m_sinkLayer);
}

double DeviceModel::heatSinkTemp(double coolant) const
{
    return coolant + 0.5 * m_ladder.layerTopTemp(m_theta, m_sinkLayer);
}

double DeviceModel::forwardVoltage(double currentA, double tj) const
{
    const double ageing
        = 1.0 + (m_vfWearOut ? m_vfTrend.wearOut(std::min(m_damage, kMaxDamageEffect)) / 100.0 : 0.0);
    return (m_vf0 + m_vfR * currentA) * (1.0 + m_vfTc * (tj - 25.0)) * ageing;
}

double DeviceModel::measuringVoltage(double tj) const
{
    return m_vm25 - m_vmSlope * (tj - 25.0);
}

double DeviceModel::diodeVoltage(double tj) const
{
    return m_vd25 - m_vdSlope * (tj - 25.0);
}

double DeviceModel::gateThreshold() const
{
    return m_vgeth * (1.0 + 0.004 * std::min(m_damage, kMaxDamageEffect));
}

void DeviceModel::setCalibration(const QVector<double> &tempsC, const QVector<double> &mv, bool diode)
{
    QVector<double> t, v;
    for (int i = 0; i < std::min(tempsC.size(), mv.size()); ++i) {
        if (mv[i] > 0) {
            t.append(tempsC[i]);
            v.append(mv[i]);
        }
    }
    bool usable = t.size() >= 2;
    double a = 0, b = 0;
    if (usable) {
        fitLine(v.constData(), t.constData(), t.size(), a, b);
        usable = std::isfinite(a) && std::isfinite(b) && b < 0; // temperature falls with voltage
    }
    if (diode) {
        m_hasCalVd = usable;
        m_calVdA = a;
        m_calVdB = b;
    } else {
        m_hasCalVm = usable;
        m_calVmA = a;
        m_calVmB = b;
    }
}

double DeviceModel::temperatureFromVm(double mv) const
{
    if (m_hasCalVm)
        return m_calVmA + m_calVmB * mv;
    return 25.0 + (m_vm25 - mv) / m_vmSlope;
}

double DeviceModel::temperatureFromVd(double mv) const
{
    if (m_hasCalVd)
        return m_calVdA + m_calVdB * mv;
    return 25.0 + (m_vd25 - mv) / m_vdSlope;
}

void DeviceModel::beginLoad(double currentA, double coolant)
{
    m_current = currentA;
    m_startTj = junctionTemp(coolant);
    m_startVm = measuringVoltage(m_startTj) + m_rng.normal(0, kVmNoiseMv);
    m_startVd = diodeVoltage(m_startTj) + m_rng.normal(0, kVmNoiseMv);
    m_startVf = forwardVoltage(currentA, m_startTj) * 1000.0;
    m_startA = caseTemp(coolant);
    m_startB = basePlateTemp(coolant);
    m_startKK = heatSinkTemp(coolant);
}

double DeviceModel::tjAfterSwitchOff(double tS) const
{
    double t = m_offCoolant;
    for (size_t i = 0; i < m_offTheta.size(); ++i)
        t += m_offTheta[i] * std::exp(-tS / m_offTau[i]);
    return t;
}

double DeviceModel::vmAfterSwitchOff(double tS) const
{
    // Right after switch-off the measuring voltage is disturbed by the commutation transient.
    return measuringVoltage(tjAfterSwitchOff(tS)) + kSwitchOffTransientMv * std::exp(-tS / kTransientTauS);
}

double DeviceModel::sensorAfterSwitchOff(double tS, bool diode) const
{
    if (!diode)
        return vmAfterSwitchOff(tS);
    // The sensing diode sees a smaller share of the transient.
    return diodeVoltage(tjAfterSwitchOff(tS)) + 0.5 * kSwitchOffTransientMv * std::exp(-tS / kTransientTauS);
}

double DeviceModel::sensorTemperature(double mv, bool diode) const
{
    return diode ? temperatureFromVd(mv) : temperatureFromVm(mv);
}

double DeviceModel::sensorVoltage(double celsius, bool diode) const
{
    if (diode)
        return m_hasCalVd ? (celsius - m_calVdA) / m_calVdB : diodeVoltage(celsius);
    return m_hasCalVm ? (celsius - m_calVmA) / m_calVmB : measuringVoltage(celsius);
}

double DeviceModel::fitSqrt(const MeasureWindow &w, double &slope, bool diode) const
{
    constexpr int n = 8;
    double x[n], y[n];
    const double r1 = std::sqrt(w.p1Us), r2 = std::sqrt(std::max(w.p2Us, w.p1Us + 1.0));
    for (int i = 0; i < n; ++i) {
        const double r = r1 + (r2 - r1) * i / (n - 1); // √µs
        x[i] = r;
        y[i] = sensorTemperature(sensorAfterSwitchOff(r * r * 1e-6, diode), diode);
    }
    double a = 0, b = 0;
    fitLine(x, y, n, a, b);
    slope = -b * std::sqrt(1000.0); // K per √ms, positive while cooling
    return a;
}

CycleResult DeviceModel::endLoad(double coolant, const MeasureWindow &window)
{
    CycleResult r;
    r.current = m_current;
    r.tjStart = m_startTj;
    r.tjEnd = junctionTemp(coolant);
    r.vfStart = m_startVf;
    // What the bench reports: the device's forward voltage with settling, drift, noise and spikes.
    r.vfEnd = forwardVoltage(m_current, r.tjEnd) * 1000.0
              * (1.0 + (m_vfTrend.healthy(m_cycles) + m_vfTrend.scatter()) / 100.0);
    r.pv = r.vfEnd / 1000.0 * m_current; // the bench's power is its measured voltage times current
    m_offTheta = m_theta;
    m_offTau.clear();
    for (const FosterTerm &t : m_ladder.foster())
        m_offTau.push_back(t.tau);
    m_offCoolant = coolant;

    const double tMeas = std::max(window.p1Us, 50.0) * 1e-6;
    r.vmStart = m_startVm;
    r.vmEnd = vmAfterSwitchOff(tMeas) + m_rng.normal(0, kVmNoiseMv);
    r.tvmStart = temperatureFromVm(r.vmStart);
    r.tvmEnd = temperatureFromVm(r.vmEnd);
    r.wt = window.extrapolate;
    if (window.extrapolate) {
        r.tvm0 = fitSqrt(window, r.expolSlope, false);
        // Voltage at the switch-off instant that belongs to the extrapolated temperature.
        r.vm0 = m_hasCalVm ? (r.tvm0 - m_calVmA) / m_calVmB : m_vm25 - m_vmSlope * (r.tvm0 - 25.0);
    } else {
        r.tvm0 = r.tvmEnd;
        r.vm0 = r.vmEnd;
    }
    r.deltaTvm = r.tvm0 - r.tvmStart;

    const double tjAtMeas = tjAfterSwitchOff(tMeas);
    r.vdStart = m_startVd;
    r.vdEnd = diodeVoltage(tjAtMeas) + m_rng.normal(0, kVmNoiseMv);
    r.tvdStart = temperatureFromVd(r.vdStart);
    r.tvdEnd = temperatureFromVd(r.vdEnd);
    r.tvd0 = r.tvdEnd + (r.tvm0 - r.tvmEnd); // the diode sits beside the chip: same extrapolation gain
    r.vd0 = diodeVoltage(r.tvd0);
    r.deltaTvd = r.tvd0 - r.tvdStart;

    r.tempMinA = m_startA;
    r.tempMaxA = caseTemp(coolant);
    r.tempMinB = m_startB;
    r.tempMaxB = basePlateTemp(coolant);
    r.tempMinKK = m_startKK;
    r.tempMaxKK = heatSinkTemp(coolant);
    // Channels C and D: a second pair of sensors a little further from the chip.
    r.tempMinC = r.tempMinA - 0.4;
    r.tempMaxC = r.tempMaxA - 0.6;
    r.tempMinD = r.tempMinB - 0.3;
    r.tempMaxD = r.tempMaxB - 0.4;
    for (double *t : { &r.tempMinA, &r.tempMaxA, &r.tempMinB, &r.tempMaxB, &r.tempMinKK, &r.tempMaxKK,
             &r.tempMinC, &r.tempMaxC, &r.tempMinD, &r.tempMaxD })
        *t += m_rng.normal(0, 0.05);

    const double tj0 = r.tvm0;
    if (r.pv > 1.0) {
        r.rthA = (tj0 - r.tempMaxA) / r.pv;
        r.rthB = (tj0 - r.tempMaxB) / r.pv;
        r.rthC = (tj0 - r.tempMaxC) / r.pv;
        r.rthD = (tj0 - r.tempMaxD) / r.pv;
    }
    return r;
}

CoolingCurve DeviceModel::coolingCurve(const QVector<double> &timesS, const MeasureWindow &window, bool diode)
{
    CoolingCurve c;
    c.vmMeasured.reserve(timesS.size());
    for (double t : timesS)
        c.vmMeasured.append(sensorAfterSwitchOff(std::max(t, 0.0), diode) + m_rng.normal(0, kVmNoiseMv));
    if (!window.extrapolate)
        return c;
    double slope = 0;
    const double a = fitSqrt(window, slope, diode);
    const double b = -slope / std::sqrt(1000.0); // K per √µs
    const double p2 = window.p2Us * 1e-6;
    const double mvPerK = diode ? m_vdSlope : m_vmSlope;
    for (int i = 0; i < timesS.size(); ++i) {
        const double t = timesS[i];
        const double fitT = a + b * std::sqrt(std::max(t, 0.0) * 1e6);
        const double measT = sensorTemperature(c.vmMeasured[i], diode);
        if (t >= window.p1Us * 1e-6 && t <= p2) {
            const double err = std::abs(fitT - measT);
            c.maxErrorTemp = std::max(c.maxErrorTemp, err);
            c.maxErrorMv = std::max(c.maxErrorMv, err * mvPerK);
        }
        if (t <= p2) {
            c.tempFit.append(fitT);
            c.vmFit.append(sensorVoltage(fitT, diode));
        }
    }
    const double firstMeasured = timesS.isEmpty() ? a : sensorTemperature(c.vmMeasured.first(), diode);
    c.diffTj = a - firstMeasured;
    return c;
}

QVector<double> DeviceModel::zthMeasurement(
    double currentA, double coolant, const QVector<double> &timesS, double heatS, double *powerW)
{
    settle();
    evolve(heatS, currentA, coolant);
    const double tj = junctionTemp(coolant);
    if (powerW)
        *powerW = forwardVoltage(currentA, tj) * currentA;
    m_offTheta = m_theta;
    m_offTau.clear();
    for (const FosterTerm &t : m_ladder.foster())
        m_offTau.push_back(t.tau);
    m_offCoolant = coolant;
    QVector<double> temps;
    temps.reserve(timesS.size());
    for (double t : timesS)
        temps.append(temperatureFromVm(vmAfterSwitchOff(std::max(t, 0.0)) + m_rng.normal(0, kVmNoiseMv)));
    settle();
    return temps;
}

void DeviceModel::age(const CycleResult &r)
{
    const double dT = r.tjEnd - r.tjStart;
    const double tm = 0.5 * (r.tjEnd + r.tjStart);
    m_damage += 1.0 / (m_lifeFactor * m_law.cyclesToFailure(dT, tm));
    m_cycles += 1;
    // The aged layer follows the damage; the ladder is rebuilt once its factor moved by 0.2 %, the
    // temperatures of its nodes carried over.
    if (m_agedLayer >= 0) {
        const double f = layerAgeingFactor();
        if (std::abs(f / m_ladder.layerFactor(m_agedLayer) - 1) > 0.002)
            m_ladder.setLayerFactor(m_agedLayer, f, &m_theta);
    }
}

} // namespace benchsim
