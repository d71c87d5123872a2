#pragma once
// The end of a window under an X11 window manager, as ICCCM has it: the
// program unmaps its window and lets the manager let go of it before the
// window is destroyed. A manager still busy with the window (GNOME's mutter
// selects events on a window that a key press had just announced) would
// otherwise be left changing a window that is gone, and some die of it.

class QWindow;

namespace sapienta {

// After window was hidden: waits, 500 ms at most, until the window manager
// has withdrawn it (WM_STATE Withdrawn or removed). Returns at once where
// no manager had it (no WM_STATE), and off X11.
void waitUntilWithdrawn(const QWindow *window);

} // namespace sapienta
