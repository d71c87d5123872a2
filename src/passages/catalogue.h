#pragma once

#include "quoteentry.h"

#include <cstdint>
#include <span>

namespace sapienta {

inline constexpr std::int16_t kCatalogueSize = 567;

// Row 1..567 by its number; every other value gives the OpeningEntry. Never fails.
const QuoteEntry &LookupQuote(std::int16_t index);

// All rows in order, rows[0] being row 1.
std::span<const QuoteEntry> QuoteCatalogue();

} // namespace sapienta
