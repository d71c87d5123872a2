// TEMPORARY while the generated rows are being added: no rows yet.
#include "catalogue.h"

namespace sapienta {

const QuoteEntry &LookupQuote(std::int16_t)
{
    return OpeningEntry;
}

std::span<const QuoteEntry> QuoteCatalogue()
{
    return {};
}

} // namespace sapienta
