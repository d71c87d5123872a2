#pragma once
// Qt key events as the logic's key codes. A letter key stands for the letter
// printed on it in the active layout; a key that types a letter, a vowel sign
// or another mark of a script other than Latin (Russian, Greek, Hindi, Thai,
// ...) stands for the letter the same physical key has in the US layout, as
// the desktop's own shortcuts do.

#include <cstdint>

class QKeyEvent;

namespace sapienta {

// The Latin capital a key stands for: its own where it types A..Z, the US
// layout's for the same key where it types a letter or mark of another
// script, 0 for every other key (digits, punctuation, accented Latin letters).
char latinLetter(int qtKey, std::uint32_t xkbKeycode);

// The Windows virtual-key code of a key, or 0 for keys that have none.
// Letters give their capital's code whatever the modifiers; keypad Enter gives
// 13 like Enter, Backtab 9 like Tab; keypad digits give the Numpad codes.
std::int16_t virtualKeyCodeFor(int qtKey, bool keypad, std::uint32_t xkbKeycode);

// The key's XKB keycode where the platform reports it (xcb, wayland), else 0.
std::uint32_t xkbKeycode(const QKeyEvent &event);

// The Windows virtual-key code of the key of this event: virtualKeyCodeFor()
// of its key, its keypad modifier and its XKB keycode.
std::int16_t virtualKeyCode(const QKeyEvent &event);

} // namespace sapienta
