#include "trendmodel.h"

#include <algorithm>
#include <cmath>

namespace benchsim {

TrendModel::TrendModel(std::uint64_t seed, Quantity quantity)
    : m_rng(seed ^ 0x5EED7E4D0000ULL)
{
    const bool vf = quantity == Quantity::ForwardVoltage;
    m_limit = vf ? 5.0 : 20.0;
    // A new device settles by a few tenths of a per cent, either way, over its first thousands of cycles.
    m_settle = m_rng.uniform(-0.4, 0.4);
    m_settleTau = m_rng.uniform(500, 3000);
    // Healthy drift: mostly upward, at most 1 % per 100 000 cycles.
    m_drift = m_rng.uniform(-0.3, 1.0);
    m_noise = vf ? m_rng.uniform(0.25, 0.35) : m_rng.uniform(0.3, 0.5);
    m_spikeProbability = m_rng.uniform(1.0 / 5000, 1.0 / 1000);
    // Wear-out: onset between 40 and 75 % of the life, then an accelerating rise.
    m_onset = m_rng.uniform(0.40, 0.75);
    m_exponent = m_rng.uniform(1.5, 3.0);
    // Bond wires (forward voltage only): up to three lift before the end, 0.3 to 0.7 % each.
    m_steps = vf ? int(m_rng.uniform(0, 4)) : 0;
    double stepsBeforeEnd = 0;
    for (int i = 0; i < m_steps; ++i) {
        m_stepAt[size_t(i)] = m_rng.uniform(m_onset, 1.05);
        m_stepSize[size_t(i)] = m_rng.uniform(0.3, 0.7);
        if (m_stepAt[size_t(i)] <= 1.0)
            stepsBeforeEnd += m_stepSize[size_t(i)];
    }
    // The smooth part makes up the rest of the limit at damage 1 (within ±10 %).
    m_amplitude = std::max(0.3 * m_limit, m_limit * m_rng.uniform(0.9, 1.1) - stepsBeforeEnd);
}

double TrendModel::healthy(double cycle) const
{
    return m_settle * (1.0 - std::exp(-std::max(cycle, 0.0) / m_settleTau)) + m_drift * cycle / 100000.0;
}

double TrendModel::wearOut(double damage) const
{
    double r = 0;
    if (damage > m_onset)
        r += m_amplitude * std::pow((damage - m_onset) / (1.0 - m_onset), m_exponent);
    for (int i = 0; i < m_steps; ++i)
        if (damage >= m_stepAt[size_t(i)])
            r += m_stepSize[size_t(i)];
    return r;
}

int TrendModel::liftedSteps(double damage) const
{
    int n = 0;
    for (int i = 0; i < m_steps; ++i)
        n += damage >= m_stepAt[size_t(i)];
    return n;
}

double TrendModel::scatter()
{
    double s = m_rng.normal(0.0, m_noise);
    if (m_rng.uniform() < m_spikeProbability)
        s += m_rng.uniform(3.0, 9.0); // a disturbed reading reads high
    return s;
}

} // namespace benchsim
