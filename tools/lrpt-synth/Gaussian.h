/*
 * Produces repeatable normal noise from a 64-bit seed. Each Box-Muller step uses two uniform draws
 * and yields two normal values, the second being kept for the next call, so drawing raw or uniform
 * values in between changes the later noise.
 */
#pragma once
// Fast deterministic Gaussian noise: xoshiro256** with the Box-Muller
// transform.

#include <cmath>
#include <cstdint>

namespace synth {

class Gaussian {
public:
    explicit Gaussian(uint64_t seed) {
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        for (auto& s : m_s) {  // splitmix64 seeding
            // The mixing is one-to-one and z differs each round, so the four words differ and the
            // state cannot be all zero, which the generator would never leave.
            z += 0x9E3779B97F4A7C15ull;
            uint64_t x = z;
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
            s = x ^ (x >> 31);
        }
    }

    uint64_t next() {
        const uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // Uniform in (0, 1].
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * (1.0 / 9007199254740992.0); }

    // Standard normal value.
    double operator()() {
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        // The draw is never 0, so the logarithm stays finite.
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2.0 * M_PI * uniform();
        m_spare = r * std::sin(a);
        m_hasSpare = true;
        return r * std::cos(a);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_s[4];
    double m_spare = 0;
    bool m_hasSpare = false;
};

}  // namespace synth
