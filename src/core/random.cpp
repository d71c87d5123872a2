#include "core/random.h"

#include <bit>
#include <chrono>

namespace sapienta {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kStream = 1442695040888963407ULL;

// SplitMix64 finaliser: spreads nearby seeds (clock ticks, small negative
// arguments) over the whole state space.
std::uint64_t mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
} // namespace

std::uint64_t clockSeed()
{
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    return mix(static_cast<std::uint64_t>(wall)) ^ static_cast<std::uint64_t>(steady);
}

Pcg32Random::Pcg32Random(SeedClock clock) : m_clock(clock)
{
    randomize();
}

Pcg32Random::Pcg32Random(std::uint64_t seedValue) : m_fixedSeed(seedValue)
{
    randomize();
}

void Pcg32Random::randomize()
{
    seed(m_clock != nullptr ? m_clock() : m_fixedSeed);
    m_last = nextFloat();
}

void Pcg32Random::seed(std::uint64_t seedValue)
{
    // pcg32_srandom_r with a fixed stream
    m_increment = (kStream << 1u) | 1u;
    m_state = 0;
    nextUint32();
    m_state += mix(seedValue);
    nextUint32();
}

std::uint32_t Pcg32Random::nextUint32()
{
    const std::uint64_t old = m_state;
    m_state = old * kMultiplier + m_increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<int>(old >> 59u);
    return std::rotr(xorshifted, rot);
}

float Pcg32Random::nextFloat()
{
    return static_cast<float>(nextUint32() >> 8) * 0x1p-24f;
}

float Pcg32Random::randomNext(float argument)
{
    if (argument < 0.0f) {
        // The same negative argument always restarts the same sequence.
        seed(~static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(argument)));
        m_last = nextFloat();
    } else if (argument > 0.0f) {
        m_last = nextFloat();
    }
    // argument == 0 (or NaN, which compares like neither): the last value again.
    return m_last;
}

} // namespace sapienta
