// A peer: the least X11 client that maps a window, the limit below any
// toolkit. One 1067x659 window with a black background, its _NET_WM_PID set
// (the driver finds its window by it), mapped; the first Escape ends it.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1067, 659, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    static const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom) {
        const auto pid = static_cast<std::uint32_t>(getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::free(atom);
    }
    xcb_map_window(c, w);
    xcb_flush(c);
    // Escape: keycode 9 in the X server's default (evdev) map.
    xcb_generic_event_t *ev;
    while ((ev = xcb_wait_for_event(c))) {
        const bool escape = (ev->response_type & 0x7f) == XCB_KEY_PRESS
                            && reinterpret_cast<xcb_key_press_event_t *>(ev)->detail == 9;
        std::free(ev);
        if (escape)
            break;
    }
    xcb_disconnect(c);
    return 0;
}
