#include "desktop/x11/clipboardhandoff.h"

#include "desktop/platform.h"
#include "desktop/x11/xcb.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <memory>

namespace sapienta {

void handClipboardToManager(const std::string &display, int timeoutMs)
{
    if (windowSystem() != WindowSystem::X11 || !QGuiApplication::clipboard()->ownsClipboard())
        return;
    // A connection of its own: the manager's answer is an event to a window
    // of ours, which Qt's own connection would take and drop.
    const XcbConnection c(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr));
    if (xcb_connection_has_error(c.get()))
        return;
    const xcb_atom_t manager = internAtom(c.get(), "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = internAtom(c.get(), "SAVE_TARGETS");
    const xcb_atom_t property = internAtom(c.get(), "SAPIENTA_SAVE_TARGETS");
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), manager), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return; // no manager: the text goes with the program, as it would anyway

    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const xcb_window_t requestor = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // No list of targets on the property: the manager saves every target we offer.
    xcb_delete_property(c.get(), requestor, property);
    xcb_convert_selection(c.get(), requestor, manager, saveTargets, property, XCB_CURRENT_TIME);
    xcb_flush(c.get());

    // The manager now asks our clipboard for its targets and the text; Qt
    // answers on its event loop. Done when the manager says so, or when it
    // goes away.
    QElapsedTimer waited;
    waited.start();
    bool done = false;
    while (!done && waited.elapsed() < timeoutMs && !xcb_connection_has_error(c.get())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (xcb_generic_event_t *event = xcb_poll_for_event(c.get())) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY && notify->requestor == requestor
                && notify->selection == manager)
                done = true;
            std::free(event);
        }
        if (!done)
            QThread::msleep(1);
    }
    xcb_destroy_window(c.get(), requestor);
    xcb_flush(c.get());
}

} // namespace sapienta
