#pragma once
// A workaround for Qt 6.4's Wayland plugin, which can destroy a window's
// frame callback twice when the window is hidden.
//
// Qt's Wayland event thread handles a surface's frame callback (it destroys
// the callback and then marks it gone) without the lock that the GUI thread
// takes when a hidden window's surface is taken away (which destroys the
// callback too, if it is not marked gone yet). A window hidden just as its
// last frame comes can have the callback destroyed by both: the program dies
// in libwayland ("proxy->refcount > 0"). Seen at the program's end under
// mutter, a few times in a hundred runs on a busy machine.
//
// So before the main window is hidden for good it waits for that frame: the
// toolkit hands the window its next update only once the callback has been
// handled. With the window's painting stopped, no new frame is asked for.

class QWindow;

namespace sapienta {

// On Wayland, waits until `window` has no frame callback in flight (its
// painting stopped by the caller), or a little while at most; elsewhere
// returns at once.
void waitForLastFrame(QWindow *window);

} // namespace sapienta
