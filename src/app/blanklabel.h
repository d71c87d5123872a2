#pragma once
// When the label shows nothing a reader could see: empty, or blanks, tabs,
// no-break spaces and line breaks alone (Previous before any earlier passage).
// Copy and what a screen reader says go by this one test, so that nothing is
// copied exactly when "Empty window" is heard.

#include <string_view>

namespace sapienta {

inline bool isBlankLabel(std::u16string_view labelText)
{
    return labelText.find_first_not_of(u" \t\r\n\u00A0") == std::u16string_view::npos;
}

} // namespace sapienta
