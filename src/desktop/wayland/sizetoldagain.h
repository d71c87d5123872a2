#pragma once
// A workaround for Qt 6.4's Wayland plugin, which can leave the compositor
// with a window size the window is no longer drawn at.
//
// The plugin tells the compositor a window's size (xdg_surface's
// set_window_geometry) only from a resize made while it counts the window as
// exposed, and it stops counting it so once a frame callback is 100 ms
// overdue. mutter sends the first callback only once it has shown the
// window, which on a busy machine can take some 400 ms; a resize in that
// spell (the window refitted to the output it has just entered) is drawn
// when the callback comes, but never told: mutter keeps the old window
// geometry (814x540 told, 1067x696 drawn, on the smaller-scale monitor of
// two), and places, constrains and decorates the window by it. A configure
// applied in the spell is lost alike.
//
// So each time the window is exposed again after a spell unexposed, its size
// is given once more, which the plugin then passes on with the next commit
// (a resize to the same size costs the window nothing else).

class QWindow;

namespace sapienta {

// From now on, for as long as `window` lives.
void tellSizeAgainWhenExposed(QWindow &window);

} // namespace sapienta
