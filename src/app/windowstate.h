#pragma once
// What the window logic remembers between events, in one plain struct,
// so tests can set up and inspect any state without a window.

#include <cstdint>
#include <string>

namespace sapienta {

// The three color schemes; exactly one is in force.
enum class DisplayMode : std::uint8_t {
    WhiteOnBlack, // as the window starts
    BlackOnWhite,
    Color,        // a new random text color on black with every passage
};

// Everything the window remembers.
struct WindowState {
    DisplayMode displayMode = DisplayMode::WhiteOnBlack;
    std::int16_t colorIndex = 0;   // palette index drawn last in Color mode; 1..15 once drawn
    std::int16_t passageIndex = 0; // index of the passage drawn last; 1..568 after a draw
    std::int16_t drawRound = 0;    // round counter of the draw loop
    std::int16_t spinRound = 0;    // round counter of a SPIN
    std::u16string currentText;    // label text at the end of the last draw
    std::u16string previousText;   // label text at the end of the draw before it
};

} // namespace sapienta
