#pragma once
// The 16 colors of the classic PC text mode, written out, so a test checks a
// shown color against the numbers and not against the palette it tests.

#include "core/palette.h"

namespace sapienta::test {

inline constexpr Rgb kTextModeColors[16] = {
    {0x00, 0x00, 0x00}, // 0 black
    {0x00, 0x00, 0xAA}, // 1 blue
    {0x00, 0xAA, 0x00}, // 2 green
    {0x00, 0xAA, 0xAA}, // 3 cyan
    {0xAA, 0x00, 0x00}, // 4 red
    {0xAA, 0x00, 0xAA}, // 5 magenta
    {0xAA, 0x55, 0x00}, // 6 brown
    {0xAA, 0xAA, 0xAA}, // 7 light grey
    {0x55, 0x55, 0x55}, // 8 dark grey
    {0x55, 0x55, 0xFF}, // 9 bright blue
    {0x55, 0xFF, 0x55}, // 10 bright green
    {0x55, 0xFF, 0xFF}, // 11 bright cyan
    {0xFF, 0x55, 0x55}, // 12 bright red
    {0xFF, 0x55, 0xFF}, // 13 bright magenta
    {0xFF, 0xFF, 0x55}, // 14 yellow
    {0xFF, 0xFF, 0xFF}, // 15 white
};

inline constexpr Rgb kBlack = kTextModeColors[0];
inline constexpr Rgb kWhite = kTextModeColors[15];

} // namespace sapienta::test
