#include "passages/draw.h"

#include "core/checked.h"
#include "core/text.h"

#include <cmath>

namespace sapienta {

void drawIndex(RandomSource &random, std::int16_t &passageIndex, std::int16_t &drawRound)
{
    // The status flags are sticky: cleared once here and tested once after the
    // loop. Within a round, r2 * 568 + 1 from a float cannot divide by zero, and
    // an invalid operation or an overflow leaves a NaN or an infinity, so the
    // finiteness test stops the draw in the very round it happens. Testing the
    // flags in every round cost as much as the rest of the draw.
    const FloatingPointCheck fp;
    // Locals, not the references, inside the loop: the virtual calls would
    // otherwise force a store and a reload of both around every call.
    std::int16_t index = passageIndex;
    std::int16_t round = 1;
    try {
        while (round <= kRoundsPerDraw) {
            const float r1 = random.randomNext(static_cast<float>(index));
            const float r2 = random.randomNext(r1);
            const double value = static_cast<double>(r2) * static_cast<double>(kIndexScale)
                                 + static_cast<double>(kIndexOffset);
            if (value >= 0.0 && value < 32768.0) [[likely]] {
                // What every well-behaved generator gives: the floor is the
                // truncation and it fits, so one conversion does, without the
                // library floor and the range tests on the loop's path.
                index = static_cast<std::int16_t>(static_cast<int>(value));
            } else {
                if (!std::isfinite(value))
                    fp.test(value);
                index = floorToInt16(value);
            }
            stepCounter(round);
        }
        fp.test(0.0);
    } catch (...) {
        passageIndex = index;
        drawRound = round;
        throw;
    }
    passageIndex = index;
    drawRound = round;
}

std::u16string drawTitle(std::int16_t index)
{
    std::u16string title(kTitlePrefix);
    title += decimalText(index);
    return title;
}

} // namespace sapienta
