#pragma once
// Counts the X server's bell notifications (XKB), which is what the toolkit's
// beep rings where no sound server answers.

#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>
// xkb.h names a struct member `explicit`, a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace sapienta::e2e {

class XBellWatcher {
public:
    XBellWatcher()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(m_c, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return;
        m_event = xkb->first_event;
        xcb_xkb_use_extension_reply_t *use =
            xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr);
        m_ok = use && use->supported;
        std::free(use);
        const xcb_void_cookie_t cookie = xcb_xkb_select_events_checked(
            m_c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0,
            nullptr);
        xcb_generic_error_t *error = xcb_request_check(m_c, cookie);
        m_ok = m_ok && !error;
        std::free(error);
    }
    ~XBellWatcher() { xcb_disconnect(m_c); }

    bool ok() const { return m_ok; }

    int bells()
    {
        // A round trip first: every bell rung before it has been sent to us.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        while (xcb_generic_event_t *ev = xcb_poll_for_event(m_c)) {
            if ((ev->response_type & 0x7f) == m_event
                && reinterpret_cast<xcb_xkb_bell_notify_event_t *>(ev)->xkbType == XCB_XKB_BELL_NOTIFY)
                ++m_bells;
            std::free(ev);
        }
        return m_bells;
    }

    bool waitForBell(int after, const QElapsedTimer &started, int ms)
    {
        while (bells() == after && started.elapsed() < ms)
            QThread::msleep(10);
        return bells() > after;
    }

private:
    xcb_connection_t *m_c = nullptr;
    uint8_t m_event = 0;
    bool m_ok = false;
    int m_bells = 0;
};

} // namespace sapienta::e2e
