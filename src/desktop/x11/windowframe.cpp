/*
 * Learns a window's frame from the X11 window manager through events instead of a wait. The
 * constructor reads what the manager supports, installs a native event filter and, where the
 * manager offers it, sends the request. The frame then arrives by one of two ways, whichever is
 * first: the filter sees the property set and calls m_known, or the caller reads it with
 * frameNow(). Either way ends the listening, so a frame is delivered once.
 */
#include "desktop/x11/windowframe.h"

#include "desktop/platform.h"
#include "desktop/x11/xcb.h"

#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sapienta {

namespace {

// What the window manager says it does (_NET_SUPPORTED), empty without one.
std::vector<xcb_atom_t> managerSupports(xcb_connection_t *c, xcb_window_t root, xcb_atom_t supported)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A property that is not set comes back with format 0 and so ends here as well.
    if (!reply || reply->format != 32)
        return {};
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

// _NET_FRAME_EXTENTS of the window in the toolkit's logical pixels, if set.
std::optional<FrameMargins> frameExtents(xcb_connection_t *c, xcb_window_t id, xcb_atom_t extents, double ratio)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Four 32-bit values make 16 bytes; any other shape counts as not set yet.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom in device pixels; the fit counts in the
    // toolkit's logical ones.
    auto logical = [ratio](std::uint32_t device) {
        // Rounded up, so that a part of a logical pixel counts whole: 29 device pixels at ratio 2
        // give 14.5, so 15.
        return static_cast<int>(std::ceil(static_cast<double>(device) / ratio));
    };
    return FrameMargins{logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3])};
}

} // namespace

// Without an X11 connection the object stays idle: it does not listen, and frameNow() gives none.
// The window must outlive the question, since its pixel ratio is read whenever a frame comes in.
FrameQuestion::FrameQuestion(QWindow &window, std::function<void(const FrameMargins &)> known)
    : m_window(window), m_known(std::move(known))
{
    xcb_connection_t *c = qtX11Connection();
    if (!c)
        return;
    m_id = static_cast<std::uint32_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto [supported, request, extents, check] = internAtoms<4>(
        c, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK"});
    m_extents = extents;
    // This property on the root is the sign of a running manager; without it the supported list is
    // not read and counts as empty, so no request is sent.
    const XcbReply<xcb_get_property_reply_t> manager(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    const bool managerRuns = manager && manager->format == 32 && xcb_get_property_value_length(manager.get()) == 4;
    const std::vector<xcb_atom_t> supports = managerRuns ? managerSupports(c, root, supported)
                                                         : std::vector<xcb_atom_t>{};
    auto offers = [&supports](xcb_atom_t atom) {
        return std::find(supports.begin(), supports.end(), atom) != supports.end();
    };
    m_managerTellsFrame = offers(extents);
    // The toolkit selects property changes on its windows: their events
    // pass through here.
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Listening starts even if no request goes out below, because a manager may set the frame
    // unasked when it takes the window.
    m_listening = true;
    // Nobody would answer a manager that does not offer it.
    if (!offers(request))
        return;
    xcb_client_message_event_t message;
    // The event is sent as raw bytes, so the fields not filled in below must be zero.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

FrameQuestion::~FrameQuestion()
{
    stopListening();
}

void FrameQuestion::stopListening()
{
    if (!m_listening)
        return;
    // Cleared first, so that a later call, such as the destructor's, does nothing.
    m_listening = false;
    // Safe from inside the filter itself: the dispatcher skips a filter removed.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

std::optional<FrameMargins> FrameQuestion::frameNow()
{
    xcb_connection_t *c = qtX11Connection();
    if (!c || !m_listening)
        return std::nullopt;
    const auto frame = frameExtents(c, m_id, m_extents, m_window.devicePixelRatio());
    // The event for this frame may still be in the queue; with the listening ended it does not
    // report the frame a second time.
    if (frame)
        stopListening();
    return frame;
}

bool FrameQuestion::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_listening || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client; the rest is the type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
    // Deleting the property raises this event too, but brings no frame.
    if (change->window != m_id || change->atom != m_extents || change->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    xcb_connection_t *c = qtX11Connection();
    // The event names the property without its value, so the value is fetched from the server.
    const auto frame = c ? frameExtents(c, m_id, m_extents, m_window.devicePixelRatio()) : std::nullopt;
    if (!frame)
        return false;
    // Once: later changes are the manager's own business (a theme, a move).
    stopListening();
    // The listening has ended by now, so events handled inside this call cannot lead to a second
    // one.
    m_known(*frame);
    // False leaves the event to the toolkit as well.
    return false;
}

std::unique_ptr<FrameQuestion> askForFrame(QWindow &window, std::function<void(const FrameMargins &)> known)
{
    if (!qtX11Connection())
        return nullptr;
    return std::make_unique<FrameQuestion>(window, std::move(known));
}

FrameMargins frameNow(const QWindow *window)
{
    if (!window)
        return {};
    const QMargins m = window->frameMargins();
    return FrameMargins{m.left(), m.top(), m.right(), m.bottom()};
}

} // namespace sapienta
