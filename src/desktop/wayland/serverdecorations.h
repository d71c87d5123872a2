#pragma once
// Whether the Wayland compositor draws title bars for its clients: it does
// where it offers xdg-decoration (zxdg_decoration_manager_v1, as KWin and
// the wlroots compositors do); GNOME's mutter and weston offer none and leave
// the title bar to the client.
//
// Asked on a connection of its own before the window is made, so that the
// window is made frameless or not from the start; libwayland-client, already
// loaded on Wayland, is looked up then.

#include <optional>

namespace sapienta {

// True where the compositor offers server-side decorations, false where it
// does not; none without a Wayland display or an answer. Blocking: one round
// trip to the compositor.
std::optional<bool> compositorOffersDecorations();

} // namespace sapienta
