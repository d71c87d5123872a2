#pragma once
// UTF-8 <-> UTF-16 for the few places where byte strings from the system
// (paths, error texts) meet the program's UTF-16 texts.

#include <string>
#include <string_view>

namespace sapienta {

// Invalid sequences become U+FFFD rather than failing: these texts are only shown.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decimal digits, no sign for non-negative values, no padding.
std::u16string DecimalText(int value);

} // namespace sapienta
