#pragma once
// A RandomSource that plays back chosen values and records the arguments it
// was handed, for tests that must pin the draw to a given index.

#include "core/random.h"

#include <functional>
#include <vector>

namespace sapienta::test {

class ScriptedRandom : public RandomSource {
public:
    // Called with the 0-based call number; returns r for that call.
    std::function<float(long)> script = [](long) { return 0.5f; };
    std::vector<float> arguments;
    long calls = 0;
    int randomizes = 0;
    bool recordArguments = true;

    float randomNext(float argument) override
    {
        if (recordArguments)
            arguments.push_back(argument);
        return script(calls++);
    }
    void randomize() override { ++randomizes; }

    // Every call returns r.
    void always(float r)
    {
        script = [r](long) { return r; };
    }
    // The last call of each 2000-call draw returns lastR2; all others otherR.
    void drawEndingIn(float lastR2, float otherR = 0.5f)
    {
        const long base = calls;
        script = [=](long n) { return ((n - base) % 2000 == 1999) ? lastR2 : otherR; };
    }
};

} // namespace sapienta::test
