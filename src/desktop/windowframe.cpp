/*
 * Asks the X11 window manager for a window's frame before the window is shown, and waits briefly
 * for the answer. frameBeforeShow() has the native window made, checks that the manager lists the
 * request among its supported hints, sends it by way of the root window, then polls the window's
 * property until four values appear or the time is up. frameNow() asks nobody and takes the
 * margins the toolkit already holds.
 */
#include "desktop/windowframe.h"

#include "desktop/xcb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sapienta {

namespace {

bool managerOffers(xcb_connection_t *c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t wanted)
{
    // The length 4096 counts 32-bit units, so up to 4096 atoms are read; the reply's own length is
    // in bytes, hence the division by 4 below.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

} // namespace

std::optional<FrameMargins> frameBeforeShow(const std::function<QWindow *()> &platformWindow)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Off X11 this returns before platformWindow is called, so no window is made for nothing.
    if (!x11 || !x11->connection())
        return std::nullopt;
    QWindow *window = platformWindow();
    if (!window)
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    // winId() creates the native window if there is none yet; the request needs its id.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    // Without a manager that offers it, nobody would answer: don't wait.
    if (!managerOffers(c, root, internAtom(c, "_NET_SUPPORTED"), request))
        return std::nullopt;

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // Sent to the root with the substructure masks, the event reaches the window manager, which
    // selects redirection there.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // The answer is a property on the window. Qt's own thread reads the
    // connection's events, so look at the property, a few times at most.
    QElapsedTimer waited;
    waited.start();
    do {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
            // Left, right, top, bottom in device pixels; the fit counts in
            // the toolkit's logical ones.
            const double ratio = window->devicePixelRatio();
            // Rounded up, so that a part of a logical pixel counts whole: 37 device pixels at
            // ratio 1.5 give 24.67, so 25.
            auto logical = [ratio](std::uint32_t device) {
                return static_cast<int>(std::ceil(static_cast<double>(device) / ratio));
            };
            // The property has right before top, FrameMargins top before right: hence v[2] ahead
            // of v[1].
            return FrameMargins{logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3])};
        }
        QThread::msleep(2);
    } while (waited.elapsed() < 200);
    return std::nullopt;
}

FrameMargins frameNow(const QWindow *window)
{
    if (!window)
        return {};
    const QMargins m = window->frameMargins();
    return FrameMargins{m.left(), m.top(), m.right(), m.bottom()};
}

} // namespace sapienta
