#pragma once

#include <cstdint>

class QKeyEvent;

namespace sapienta {

// The Windows virtual-key code of a Qt key event, or 0 for keys that have none.
// Letters give their capital's code whatever the modifiers; keypad Enter gives
// 13 like Enter, Shift+Tab 9 like Tab.
std::int16_t VirtualKeyCode(const QKeyEvent &event);

} // namespace sapienta
