#include "passages/catalogue.h"

#include <array>

namespace sapienta {

namespace {

// The rows are generated into catalogue-data.inc (tools/make-catalogue.py) and
// compiled in as constant data: nothing is read or parsed when the program starts.
#define ROW(number, points, citation, passage) Passage{number, citation, points, passage},
constexpr Passage kRows[] = {
#include "passages/catalogue-data.inc"
};
#undef ROW

static_assert(std::size(kRows) == kPassageCount, "the catalogue has 567 rows");

constexpr bool rowsAreNumberedInOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].index != static_cast<std::int16_t>(i + 1))
            return false;
    }
    return true;
}
// lookupPassage indexes by position, so row n must sit at n - 1.
static_assert(rowsAreNumberedInOrder(), "rows are numbered 1..567 in order");

} // namespace

const Passage &lookupPassage(std::int16_t index)
{
    if (index >= 1 && index <= kPassageCount)
        return kRows[index - 1];
    return kOpeningPassage;
}

std::span<const Passage> allPassages()
{
    return kRows;
}

} // namespace sapienta
