#pragma once
// The draw: which passage comes next and the title that names it. Pure,
// so it is tested with a scripted generator.

#include "core/random.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sapienta {

inline constexpr std::int16_t kRoundsPerDraw = 1000;
inline constexpr float kIndexScale = 568.0f;
inline constexpr float kIndexOffset = 1.0f;
inline constexpr std::u16string_view kTitlePrefix = u"Solomon's Wis\u00D0om  Quo\u2020e   #";

// The 1000 chained rounds of a draw: each hands the index of the round before
// (the last draw's index for the first round) to the generator, then its result
// to a second call, and floors r2 * 568 + 1. Leaves the last round's index,
// 1..568, in passageIndex and 1001 in drawRound.
void drawIndex(RandomSource &random, std::int16_t &passageIndex, std::int16_t &drawRound);

// The window title after a draw: the prefix and the index in decimal digits.
std::u16string drawTitle(std::int16_t index);

} // namespace sapienta
