#include "desktop/x11/withdrawal.h"

#include "desktop/x11/xcb.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <cstdint>

namespace sapienta {

namespace {

// WM_STATE's first field: 1 normal, 3 iconic, 0 withdrawn.
constexpr std::uint32_t kWithdrawnState = 0;

bool managed(xcb_connection_t *c, xcb_window_t window, xcb_atom_t wmState)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return false; // no such property, or no such window
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) != kWithdrawnState;
}

} // namespace

void waitUntilWithdrawn(const QWindow *window)
{
    xcb_connection_t *c = qtX11Connection();
    if (!c || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return;
    // The manager answers the unmap in the order of its events: once it has
    // withdrawn the window it has handled everything the program sent before.
    QElapsedTimer waited;
    waited.start();
    while (managed(c, id, wmState) && waited.elapsed() < 500)
        QThread::msleep(1);
}

} // namespace sapienta
