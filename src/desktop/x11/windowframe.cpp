#include "desktop/x11/windowframe.h"

#include "desktop/platform.h"
#include "desktop/x11/xcb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sapienta {

namespace {

bool managerOffers(xcb_connection_t *c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t wanted)
{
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

// _NET_FRAME_EXTENTS of the window in the toolkit's logical pixels, if set.
std::optional<FrameMargins> frameExtents(xcb_connection_t *c, xcb_window_t id, xcb_atom_t extents, double ratio)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom in device pixels; the fit counts in the
    // toolkit's logical ones.
    auto logical = [ratio](std::uint32_t device) {
        return static_cast<int>(std::ceil(static_cast<double>(device) / ratio));
    };
    return FrameMargins{logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3])};
}

} // namespace

std::optional<FrameMargins> frameBeforeShow(const std::function<QWindow *()> &platformWindow, bool *unanswered)
{
    if (unanswered)
        *unanswered = false;
    xcb_connection_t *c = qtX11Connection();
    if (!c)
        return std::nullopt;
    QWindow *window = platformWindow();
    if (!window)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto [supported, request, extents] = internAtoms<3>(
        c, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
    // Without a manager that offers it, nobody would answer: don't wait.
    if (!managerOffers(c, root, supported, request))
        return std::nullopt;

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // The answer is a property on the window. Qt's own thread reads the
    // connection's events, so look at the property. A manager sets it within
    // a few milliseconds (openbox: 1.4 to 2.4 ms on a loaded machine): look
    // every quarter of a millisecond at first, so that the window waits
    // little longer than the answer takes, then every 2 ms.
    QElapsedTimer waited;
    waited.start();
    for (int look = 0;; ++look) {
        if (const auto frame = frameExtents(c, id, extents, window->devicePixelRatio()))
            return frame;
        if (waited.elapsed() >= 200)
            break;
        QThread::usleep(look < 40 ? 250 : 2000);
    }
    if (unanswered)
        *unanswered = true;
    return std::nullopt;
}

LateFrame::LateFrame(const QWindow *window, std::function<void(const FrameMargins &)> known)
    : m_window(window), m_known(std::move(known))
{
    xcb_connection_t *c = qtX11Connection();
    m_id = static_cast<std::uint32_t>(window->winId());
    m_extents = c ? internAtom(c, "_NET_FRAME_EXTENTS") : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // The toolkit selects property changes on its windows: their events
    // pass through here.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LateFrame::~LateFrame()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool LateFrame::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_known || m_extents == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
    if (change->window != m_id || change->atom != m_extents || change->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    xcb_connection_t *c = qtX11Connection();
    const auto frame = c ? frameExtents(c, m_id, m_extents, m_window->devicePixelRatio()) : std::nullopt;
    if (!frame)
        return false;
    // Once: later changes are the manager's own business (a theme, a move).
    const auto known = std::move(m_known);
    m_known = nullptr;
    known(*frame);
    return false;
}

std::unique_ptr<LateFrame> watchForLateFrame(const QWindow *window, std::function<void(const FrameMargins &)> known)
{
    if (!window || !qtX11Connection())
        return nullptr;
    return std::make_unique<LateFrame>(window, std::move(known));
}

FrameMargins frameNow(const QWindow *window)
{
    if (!window)
        return {};
    const QMargins m = window->frameMargins();
    return FrameMargins{m.left(), m.top(), m.right(), m.bottom()};
}

} // namespace sapienta
