#pragma once
// Who draws the window's title bar. On X11 the window manager frames every
// window. On Wayland the compositor draws one only where it offers
// server-side decorations (xdg-decoration: KWin, the wlroots compositors);
// GNOME's mutter and weston leave it to the client, and the program draws
// its own there, in the desktop's style, rather than the toolkit's.

#include <optional>

namespace sapienta {

struct TitleBarFacts {
    // A native Wayland client (not X11, not through XWayland).
    bool wayland = false;
    // Whether the compositor offers server-side decorations; none where the
    // question went unanswered.
    std::optional<bool> compositorDecorates;
    // The user asked the toolkit for windows without decorations
    // (QT_WAYLAND_DISABLE_WINDOWDECORATION).
    bool decorationsTurnedOff = false;
};

// True where the program must draw its window's title bar itself.
bool drawsOwnTitleBar(const TitleBarFacts &facts);

} // namespace sapienta
