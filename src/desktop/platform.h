#pragma once
// Which window system the program talks to, asked in one place: the bell
// names its X11 window, the key map trusts the scan code only where XKB gives
// it, and boxes go inside the window on Wayland.

namespace sapienta {

enum class WindowSystem { X11, Wayland, Other };

// Qt's platform plugin as a window system: xcb is X11, wayland* is Wayland,
// offscreen and the rest are neither. Asked once, after the application
// object is made: the platform does not change in a run.
WindowSystem windowSystem();

} // namespace sapienta
