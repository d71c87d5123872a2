#pragma once
// The fixed table of passages a draw picks from, looked up by row number.

#include "passages/passage.h"

#include <cstdint>
#include <span>

namespace sapienta {

inline constexpr std::int16_t kPassageCount = 567;

// Row 1..567 by its number; every other value gives the kOpeningPassage. Never fails.
const Passage &lookupPassage(std::int16_t index);

// All rows in order, rows[0] being row 1.
std::span<const Passage> allPassages();

} // namespace sapienta
