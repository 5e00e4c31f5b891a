#pragma once

#include <cmath>
#include <cstdint>

namespace benchsim {

// Small deterministic random source (SplitMix64). The standard distributions differ between
// library implementations; a simulator run must give the same plant for the same seed everywhere.
class RandomSource
{
public:
    explicit RandomSource(std::uint64_t seed = 1)
        : m_state(seed)
    { }

    std::uint64_t nextBits()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in (0, 1): never exactly 0, so logarithms stay finite.
    double uniform() { return (double(nextBits() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

    // Normal distribution by Box-Muller (one value per call, the partner is dropped).
    double normal(double mean, double sigma)
    {
        const double u1 = uniform();
        const double u2 = uniform();
        return mean + sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

    // Weibull draw with shape beta, scaled to mean 1.
    double weibullUnitMean(double beta)
    {
        const double x = std::pow(-std::log(uniform()), 1.0 / beta);
        return x / std::tgamma(1.0 + 1.0 / beta);
    }

private:
    std::uint64_t m_state;
};

} // namespace benchsim
