#pragma once
// The generator behind every draw. The window logic holds a RandomSource& so
// tests can hand in a scripted one; the program uses Pcg32Random.

#include <cstdint>

namespace sapienta {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // Returns r with 0 <= r < 1.
    //   argument > 0: the next value of the sequence;
    //   argument == 0: the value returned last, without advancing;
    //   argument < 0: a value fixed by the argument; the sequence goes on from it.
    virtual float randomNext(float argument) = 0;

    // Reseeds the sequence from the generator's clock; start-up calls it once.
    virtual void randomize() = 0;
};

// Seed material from the steady and the system clock.
std::uint64_t clockSeed();

// PCG-XSH-RR 64/32 (O'Neill, 2014): small state, passes TestU01 BigCrush.
// Each float is the top 24 bits of one output times 2^-24, so every value is
// exactly representable and the largest is 1 - 2^-24: never 1.
//
// The constructor already draws one value and holds it as "the value returned
// last", so randomNext(0) before anything else returns that seeded value
// (not a constant), and the first positive call moves on to the next one.
class Pcg32Random final : public RandomSource {
public:
    using SeedClock = std::uint64_t (*)();

    // randomize() takes its seed from the clock: each run draws another sequence.
    explicit Pcg32Random(SeedClock clock = &clockSeed);
    // A fixed seed, for tests: randomize() goes back to this same seed.
    explicit Pcg32Random(std::uint64_t seed);

    float randomNext(float argument) override;
    void randomize() override;

private:
    void seed(std::uint64_t seedValue);
    std::uint32_t nextUint32();
    float nextFloat();

    SeedClock m_clock = nullptr;
    std::uint64_t m_fixedSeed = 0;
    std::uint64_t m_state = 0;
    std::uint64_t m_increment = 0;
    float m_last = 0.0f;
};

} // namespace sapienta
