#pragma once
// Small helpers over libxcb, written once for the frame probe, the desktop's
// settings, the clipboard hand-off, the withdrawal and the tests' X client.

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace sapienta {

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};

// A reply of libxcb, which the caller frees: freed with its scope.
template <typename T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

struct DisconnectXcb {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

// A connection of the program's own to the X server: closed with its scope.
using XcbConnection = std::unique_ptr<xcb_connection_t, DisconnectXcb>;

// The X connection that Qt's own windows use; none unless the window system
// is X11.
xcb_connection_t *qtX11Connection();

// The atom of that name, made if need be; XCB_ATOM_NONE when the server
// does not answer.
xcb_atom_t internAtom(xcb_connection_t *c, std::string_view name);

// The atoms of these names, in their order, asked for together: one round
// trip to the server for all of them, not one each.
template <std::size_t N>
std::array<xcb_atom_t, N> internAtoms(xcb_connection_t *c, const std::array<std::string_view, N> &names)
{
    std::array<xcb_intern_atom_cookie_t, N> asked;
    for (std::size_t i = 0; i < N; ++i)
        asked[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    std::array<xcb_atom_t, N> atoms;
    for (std::size_t i = 0; i < N; ++i) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, asked[i], nullptr));
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return atoms;
}

} // namespace sapienta
