/*
 * Gives the X11 code Qt's connection, or null off X11, and looks up single atoms with a blocking
 * round trip.
 */
#include "desktop/x11/xcb.h"

#include "desktop/platform.h"

#include <QGuiApplication>

#include <cstdint>

namespace sapienta {

xcb_connection_t *qtX11Connection()
{
    if (windowSystem() != WindowSystem::X11)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt owns this connection, so it must not go into an XcbConnection, which would close it.
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, std::string_view name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace sapienta
