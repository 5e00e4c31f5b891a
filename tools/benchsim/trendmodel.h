#pragma once

#include "randomsource.h"

#include <array>
#include <cstdint>

namespace benchsim {

// The long-term trend of one supervised quantity of one device (forward voltage or Rth) as the bench
// reports it, in per cent over the device's value when new:
//
//   rise(n, d) = settle · (1 − e^(−n/τ))           settling over the first thousands of cycles
//              + drift · n / 100 000                slow drift of a healthy device (≤ 1 % per 100 000)
//              + A · ((d − d_on) / (1 − d_on))^p    wear-out from the onset d_on, accelerating (p > 1)
//              + Σ step_i · [d ≥ d_i]               bond wires lifting one by one (forward voltage only)
//
// n is the cycle, d the device's damage (life used, 1 at its drawn life; a healthy device stays
// below the onset). A measured sample adds normal noise (σ about 0.3 %) and, rarely, an upward spike
// of 3 to 9 % (a disturbed measurement, gone in the next sample). Every parameter is drawn from
// the seed, so the same seed gives the same device.
class TrendModel
{
public:
    enum class Quantity { ForwardVoltage, Rth };
    static constexpr int MaxSteps = 4;

    TrendModel(std::uint64_t seed, Quantity quantity);

    // Noise-free rise in per cent at cycle n and damage d: healthy(n) + wearOut(d).
    double rise(double cycle, double damage) const { return healthy(cycle) + wearOut(damage); }
    double healthy(double cycle) const;   // settling and drift, %
    double wearOut(double damage) const;  // onset, acceleration and bond-wire steps, %
    int liftedSteps(double damage) const;
    // Noise and the rare spike of one measured sample, %; draws from the model's own source.
    double scatter();
    // One measured sample: rise plus scatter.
    double sample(double cycle, double damage) { return rise(cycle, damage) + scatter(); }

    // The limit the wear-out is scaled to (5 % forward voltage, 20 % Rth): at damage 1 the rise is
    // about this much, so a device reaches its limit near its drawn life.
    double limitPercent() const { return m_limit; }
    double onsetDamage() const { return m_onset; }
    int stepCount() const { return m_steps; }

    // Parameters (read-only; for the documentation of a run).
    double settlePercent() const { return m_settle; }
    double driftPer100k() const { return m_drift; }
    double noisePercent() const { return m_noise; }

private:
    RandomSource m_rng;
    double m_limit = 5.0;
    double m_settle = 0, m_settleTau = 2000; // %, cycles
    double m_drift = 0;                      // % per 100 000 cycles
    double m_noise = 0.3;                    // % σ per sample
    double m_spikeProbability = 1.0 / 3000;  // per sample
    double m_onset = 0.55;                   // damage at which the wear-out starts
    double m_exponent = 2.0;
    double m_amplitude = 5.0;                // % of the smooth wear-out at damage 1
    int m_steps = 0;
    std::array<double, MaxSteps> m_stepAt {}; // damage
    std::array<double, MaxSteps> m_stepSize {}; // %
};

} // namespace benchsim
