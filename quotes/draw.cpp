#include "draw.h"

#include "checked.h"
#include "text.h"

namespace sapienta {

void DrawIndex(RandomSource &random, std::int16_t &quoteIndex, std::int16_t &drawRound)
{
    // The status flags are sticky and every round's arithmetic is tested, so
    // clearing them once per draw is enough; clearing per round would cost more
    // than the rest of the round.
    const FloatingPointCheck fp;
    drawRound = 1;
    while (drawRound <= kRoundsPerDraw) {
        const float r1 = random.RandomNext(static_cast<float>(quoteIndex));
        const float r2 = random.RandomNext(r1);
        const double value = fp.test(static_cast<double>(r2) * static_cast<double>(kIndexScale)
                                     + static_cast<double>(kIndexOffset));
        quoteIndex = FloorToInt16(value);
        StepCounter(drawRound);
    }
}

std::u16string DrawTitle(std::int16_t index)
{
    std::u16string title(kTitlePrefix);
    title += DecimalText(index);
    return title;
}

} // namespace sapienta
