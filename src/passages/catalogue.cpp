#include "catalogue.h"

#include <array>

namespace sapienta {

namespace {

// The rows are generated into catalogue-data.inc (tools/make-catalogue.py) and
// compiled in as constant data: nothing is read or parsed when the program starts.
#define ROW(number, points, citation, passage) QuoteEntry{number, citation, points, passage},
constexpr QuoteEntry kRows[] = {
#include "catalogue-data.inc"
};
#undef ROW

static_assert(std::size(kRows) == kCatalogueSize, "the catalogue has 567 rows");

constexpr bool rowsAreNumberedInOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].index != static_cast<std::int16_t>(i + 1))
            return false;
    }
    return true;
}
// LookupQuote indexes by position, so row n must sit at n - 1.
static_assert(rowsAreNumberedInOrder(), "rows are numbered 1..567 in order");

} // namespace

const QuoteEntry &LookupQuote(std::int16_t index)
{
    if (index >= 1 && index <= kCatalogueSize)
        return kRows[index - 1];
    return OpeningEntry;
}

std::span<const QuoteEntry> QuoteCatalogue()
{
    return kRows;
}

} // namespace sapienta
