#include "app/firstdraw.h"

#include "core/random.h"
#include "passages/catalogue.h"
#include "passages/draw.h"

#include <cstdint>

namespace sapienta {

const Passage &firstDrawnPassage(RandomSource &random)
{
    // What WindowController::start() leaves for the first draw.
    random.randomize();
    std::int16_t index = 0;
    std::int16_t round = 0;
    drawIndex(random, index, round);
    return lookupPassage(index);
}

} // namespace sapienta
