#pragma once
// The passage that a window just opened would show at its first draw, for
// `sapienta --print`: the generator reseeded as start-up reseeds it, then one
// draw from index 0.

#include "passages/passage.h"

namespace sapienta {

class RandomSource;

const Passage &firstDrawnPassage(RandomSource &random);

} // namespace sapienta
