#pragma once
// Message boxes on Wayland. A box of its own is a second top-level surface,
// and when it closes the compositor hands the keyboard back to the main
// window only once it is done with the box (weston: after its closing
// animation, most of a second). Keys typed meanwhile reach no window and are
// lost: Esc straight after closing About did nothing. The same holds for an
// X program through XWayland, whose server lets go of a closed window's
// surface only a second later (weston then takes most of another). Shown inside the main
// window, the box never takes the keyboard from it, and its title, drawn by
// the box itself, is never cut by a decoration narrower than it.

class QMainWindow;
class QMessageBox;

namespace sapienta {

// Shows `box` and waits until it is closed: inside `window` (which must be
// shown), over a shade that keeps clicks and keys from the window beneath,
// on Wayland, native or through XWayland; else as a box of its own, wide enough for the
// window manager's title bar to show its whole title. Returns exec()'s result.
int execBox(QMessageBox &box, QMainWindow &window);

} // namespace sapienta
