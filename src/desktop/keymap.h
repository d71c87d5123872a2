#pragma once
// Qt key events as the logic's key codes. A letter key stands for the letter
// printed on it in the active layout; a key that types a letter of another
// script than Latin (Russian, Greek, ...) stands for the letter the same
// physical key has in the US layout, as the desktop's own shortcuts do.

#include <cstdint>

class QKeyEvent;

namespace sapienta {

// The capital 'A'..'Z' that the US layout puts on the key with this XKB
// keycode, or 0 when it puts no letter there.
char usLetterAt(std::uint32_t xkbKeycode);

// The Latin capital a key stands for: its own where it types A..Z, the US
// layout's for the same key where it types a letter of another script, 0
// for every other key (digits, punctuation, accented Latin letters).
char latinLetter(int qtKey, std::uint32_t xkbKeycode);

// The Windows virtual-key code of a key, or 0 for keys that have none.
// Letters give their capital's code whatever the modifiers; keypad Enter gives
// 13 like Enter, Backtab 9 like Tab; keypad digits give the Numpad codes.
std::int16_t virtualKeyCode(int qtKey, bool keypad, std::uint32_t xkbKeycode);

// The key's XKB keycode where the platform reports it (xcb, wayland), else 0.
std::uint32_t xkbKeycode(const QKeyEvent &event);

std::int16_t VirtualKeyCode(const QKeyEvent &event);

} // namespace sapienta
