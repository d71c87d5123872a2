#include "savefile/entrybytes.h"

#include <array>
#include <cstddef>

namespace sapienta {

namespace {

// Windows-1252 bytes 80..9F: the Unicode character each stands for, 0 where
// the code page leaves the byte undefined.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char cp1252Byte(char16_t c)
{
    // Below 80 and from A0 to FF, 1252 is Latin-1, which is Unicode's first 256.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    // The catalogue holds only ASCII and U+00A0; anything else 1252 cannot hold
    // is written as "?" so a save never fails on a character.
    return '?';
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string encodeSavedEntry(std::u16string_view labelText)
{
    std::string bytes;
    bytes.reserve(labelText.size() + 6);
    bytes += "\r\n";
    for (std::size_t i = 0; i < labelText.size(); ++i) {
        const char16_t c = labelText[i];
        // A character beyond U+FFFF is one character in two code units: one "?".
        if (isHighSurrogate(c) && i + 1 < labelText.size() && isLowSurrogate(labelText[i + 1]))
            ++i;
        bytes += cp1252Byte(c);
    }
    bytes += "\r\n\r\n";
    return bytes;
}

} // namespace sapienta
