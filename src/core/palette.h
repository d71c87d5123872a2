#pragma once
// The fixed 16-color palette the display modes draw their colors from.

#include <cstdint>

namespace sapienta {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The 16 colors of the classic PC text mode, in their usual order: 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey,
// 9..14 the bright forms of 1..6, 15 white. Any other index is an
// InvalidArgument RuntimeError.
Rgb palette16(std::int16_t index);

} // namespace sapienta
