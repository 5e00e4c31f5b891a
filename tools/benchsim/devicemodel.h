#pragma once

#include "randomsource.h"
#include "thermalladder.h"
#include "trendmodel.h"

#include <QVector>
#include <algorithm>
#include <array>
#include <vector>

namespace benchsim {

// Lifetime law of the Coffin-Manson kind (with an Arrhenius term on the mean junction temperature):
// N_f = nominalCycles * (dTj / refDeltaT)^-exponent * exp(Ea/k * (1/Tm - 1/Tm_ref)).
struct AgeingLaw {
    double nominalCycles = 60000.0; // cycles to end of life at the reference swing and mean temperature
    double refDeltaT = 80.0; // K
    double refMeanTemp = 90.0; // °C
    double exponent = 5.0;
    double activationEnergy = 0.8; // eV
    double weibullShape = 4.0; // scatter of the devices' lives (mean 1)

    double cyclesToFailure(double deltaT, double meanTemp) const;
};

// How the bench measures a cooling phase: the first measurement after switch-off and the window
// of the square-root-of-time extrapolation (µs).
struct MeasureWindow {
    double p1Us = 150.0;
    double p2Us = 500.0;
    bool extrapolate = true;
};

// Values of one finished load cycle of one device, in engineering units.
struct CycleResult {
    double current = 0; // A
    double tjStart = 0, tjEnd = 0; // true junction temperature at load start and switch-off, °C
    double vfStart = 0, vfEnd = 0; // forward voltage under load, mV
    double vmStart = 0, vmEnd = 0,
           vm0 = 0; // measuring voltage: before load, first point after, at switch-off, mV
    double tvmStart = 0, tvmEnd = 0, tvm0 = 0, deltaTvm = 0; // °C from the measuring voltage
    double vdStart = 0, vdEnd = 0, vd0 = 0; // diode voltage, mV
    double tvdStart = 0, tvdEnd = 0, tvd0 = 0, deltaTvd = 0; // °C from the diode
    double tempMaxA = 0, tempMinA = 0, tempMaxB = 0, tempMinB = 0, tempMaxC = 0, tempMinC = 0;
    double tempMaxD = 0, tempMinD = 0, tempMaxKK = 0, tempMinKK = 0; // sensor temperatures, °C
    double pv = 0; // power loss at the end of the load phase, W
    double rthA = 0, rthB = 0, rthC = 0, rthD = 0; // K/W
    double expolSlope = 0; // slope of the √t fit, K/√ms
    bool wt = false; // the switch-off values were extrapolated
};

// What wears out in a device. Mixed is the plant's default (a solder layer fatigues and the bond
// wires lift off, both with the damage); the others are one mode alone, as a population with known
// truth for the failure-mode evaluation: die attach or system solder fatigue (Rth junction–case rises
// by kRthRiseAtEol at the end of life), bond-wire lift-off (forward voltage in steps, heat path
// unchanged), a set-up fault (the thermal interface to the cooler degrades: the junction runs hotter,
// the device itself is fine), or nothing.
enum class FailureMode { Mixed, DieAttach, SystemSolder, BondWire, Interface, None };
// "gemischt", "chiplot", "systemlot", "bonddraht", "waermeleitschicht", "unveraendert" (the keys of
// the evaluation's verdicts).
const char *failureModeKey(FailureMode mode);
bool parseFailureMode(const QString &text, FailureMode &mode);

struct DeviceSetup {
    DeviceType type = DeviceType::IgbtModule;
    FailureMode mode = FailureMode::Mixed;
};

// One cooling curve as the bench records it after a switch-off.
struct CoolingCurve {
    QVector<double> vmMeasured; // mV, one per sample time
    QVector<double> vmFit; // mV, extrapolated part (samples up to the end of the fit window)
    QVector<double> tempFit; // °C, extrapolated part
    double diffTj = 0; // extrapolated minus first measured temperature, K
    double maxErrorMv = 0; // largest fit residual in the window, mV
    double maxErrorTemp = 0; // the same in K
};

// Thermal and electrical model of one power device: a Cauer ladder of the physical layers of its
// type from junction to cooling water (ThermalLadder; every layer's resistance spread a little per
// device), run in the ladder's Foster form, so that the junction follows the ladder exactly; forward
// voltage with its temperature coefficient, the measuring-voltage line used for temperature sensing,
// and ageing by the device's failure mode.
class DeviceModel
{
public:
    static constexpr int BondWires = 8;

    DeviceModel(RandomSource &rng, const AgeingLaw &law, const DeviceSetup &setup = {});

    // Thermal state ------------------------------------------------------------------------------
    void settle() { std::fill(m_theta.begin(), m_theta.end(), 0.0); }
    // Advances the network by dt seconds at load current currentA (0 = cooling); coolant in °C.
    void evolve(double dt, double currentA, double coolant);
    double junctionTemp(double coolant) const;
    double caseTemp(double coolant) const; // sensor A
    double basePlateTemp(double coolant) const; // sensor B
    double heatSinkTemp(double coolant) const; // sensor KK

    // Electrical ----------------------------------------------------------------------------------
    double forwardVoltage(double currentA, double tj) const; // V
    double measuringVoltage(double tj) const; // mV at the measuring current
    double diodeVoltage(double tj) const; // mV of the on-chip sensing diode
    double trueMvAt(double celsius) const { return measuringVoltage(celsius); }
    double gateThreshold() const; // mV

    // Calibration the bench uses to turn voltages into temperatures (points from the client's "C"
    // upload; without them the device's own line).
    void setCalibration(const QVector<double> &tempsC, const QVector<double> &mv, bool diode);
    double temperatureFromVm(double mv) const;
    double temperatureFromVd(double mv) const;

    // One load cycle -------------------------------------------------------------------------------
    void beginLoad(double currentA, double coolant);
    // Ends the load phase at the switch-off instant and measures the cycle.
    CycleResult endLoad(double coolant, const MeasureWindow &window);
    // Cooling curve after the last switch-off at the given times (s after switch-off), from the
    // measuring voltage or, with diode, from the sensing diode.
    CoolingCurve coolingCurve(const QVector<double> &timesS, const MeasureWindow &window, bool diode = false);
    // A thermal-impedance measurement as a lab takes it between cycles: heating at currentA until
    // the junction is steady (heatS seconds), switch-off, the cooling sampled at timesS with the
    // measuring voltage (noise and switch-off transient included) and read back to °C with the
    // bench's calibration. powerW receives the loss at switch-off. The network's state afterwards
    // is the cooled one.
    QVector<double> zthMeasurement(double currentA, double coolant, const QVector<double> &timesS,
        double heatS, double *powerW);
    // Books the finished cycle into the ageing state.
    void age(const CycleResult &r);

    double damage() const { return m_damage; }
    double lifeFactor() const { return m_lifeFactor; }
    // Cycles this device lasts at the law's reference conditions.
    double drawnLife() const { return m_lifeFactor * m_law.nominalCycles; }
    int liftedBondWires() const;
    double rthJunctionWater() const;

    // The truth of the failure mode: the mode, the layer it degrades (−1: none) and the ladder now.
    FailureMode failureMode() const { return m_mode; }
    int agedLayer() const { return m_agedLayer; }
    const ThermalLadder &ladder() const { return m_ladder; }

private:
    double layerAgeingFactor() const;
    double vmAfterSwitchOff(double tS) const; // measured, with the switch-off transient and noise
    double tjAfterSwitchOff(double tS) const;
    double sensorAfterSwitchOff(double tS, bool diode) const;
    double sensorTemperature(double mv, bool diode) const;
    double sensorVoltage(double celsius, bool diode) const;
    // Extrapolated Tj at switch-off (°C) by the √t fit over the window.
    double fitSqrt(const MeasureWindow &w, double &slope, bool diode) const;

    RandomSource m_rng;
    AgeingLaw m_law;
    ThermalLadder m_ladder;
    std::vector<double> m_theta; // temperature of each Foster term over the coolant
    std::vector<double> m_offTheta; // network state at the last switch-off
    std::vector<double> m_offTau; // the time constants at the last switch-off
    double m_offCoolant = 25.0;
    FailureMode m_mode = FailureMode::Mixed;
    int m_agedLayer = -1; // the layer the thermal ageing acts on
    double m_ageingGain = 0; // its resistance rises by this share times damage³
    bool m_vfWearOut = true; // the forward voltage's wear-out and bond-wire steps
    int m_caseLayer = 0, m_sinkLayer = 0; // the sensors: top of the interface, top of the cooler
    double m_vf0 = 0.9, m_vfR = 0.004, m_vfTc = 0.0015; // Vf = (vf0 + vfR*I) * (1 + tc*(Tj-25)), V
    double m_vm25 = 580, m_vmSlope = 2.2; // mV, mV/K (falls with temperature)
    double m_vd25 = 650, m_vdSlope = 1.9;
    double m_vgeth = 5800; // mV
    double m_lifeFactor = 1.0;
    double m_damage = 0.0;
    double m_cycles = 0; // cycles booked by age()
    // The forward voltage's long-term trend: its wear-out enters the electrical model, its settling,
    // drift, noise and spikes only what the bench reports.
    TrendModel m_vfTrend { 1, TrendModel::Quantity::ForwardVoltage };
    std::array<double, BondWires> m_wireLimit {};
    // Calibration lines T = a + b * V of the bench
    bool m_hasCalVm = false, m_hasCalVd = false;
    double m_calVmA = 0, m_calVmB = 0, m_calVdA = 0, m_calVdB = 0;
    // Start-of-load snapshot
    double m_startTj = 0, m_startVm = 0, m_startVd = 0, m_startVf = 0, m_current = 0;
    double m_startA = 0, m_startB = 0, m_startKK = 0;
};

} // namespace benchsim
