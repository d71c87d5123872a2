#pragma once
// The room a Wayland output really has for windows. Qt takes a screen's size
// from xdg-output, which GNOME's mutter (in its default, physical layout)
// gives in device pixels, while it shows every window at the output's scale:
// at 200 % on 1920x1080 Qt sees a 1920x1080 screen that holds 960x540 of a
// window's units, and the window ran off it. The output's current mode over
// its scale is what a window can fill. And where the compositor says how big
// a toplevel may be (xdg-shell's configure_bounds, from version 4: mutter and
// KWin do, weston 10 does not; Qt 6.4 binds version 2 and never hears it),
// its work area without panels, the window keeps within that.
//
// Asked on a connection of its own, with a toplevel of its own that is never
// shown, after the window is up, so that start-up does not wait for it;
// libwayland-client, already loaded on Wayland, is looked up then.

#include <functional>
#include <optional>

class QWindow;

namespace sapienta {

struct OutputRoom {
    int width = 0; // in the units windows are sized in
    int height = 0;
};

// For the screen Qt has at (screenX, screenY) of screenWidth x screenHeight:
// the room windows have on it, where that is less than the screen (the size
// Qt was given was the output's mode, though the compositor scales windows;
// or the compositor's bounds are smaller); none where the screen is all
// there is, where there is no Wayland display, or where it does not answer.
// Blocking: for a thread of its own.
std::optional<OutputRoom> waylandOutputRoom(int screenX, int screenY, int screenWidth, int screenHeight);

// Once `window` has been exposed and painted for the first time, asks
// waylandOutputRoom() for its screen on a thread of its own, and calls
// `known` on the GUI thread with the room, if there is one, while the
// window lives.
void whenOutputRoomKnown(QWindow *window, std::function<void(const OutputRoom &)> known);

} // namespace sapienta
