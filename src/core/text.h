#pragma once
// UTF-8 <-> UTF-16 for the few places where byte strings from the system
// (paths, error texts) meet the program's UTF-16 texts.

#include <string>
#include <string_view>

namespace sapienta {

// Invalid sequences become U+FFFD rather than failing: these texts are only shown.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Decimal digits, no sign for non-negative values, no padding.
std::u16string decimalText(int value);

} // namespace sapienta
