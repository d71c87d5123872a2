#pragma once
// A menu's native window kept when the menu closes, on Wayland.
//
// Qt 6.4 closes a menu (an item chosen, Esc, a click outside) through
// QWindow::close(), which destroys the menu's native window, and with it the
// Wayland window object. A frame callback of that window's surface may still
// be on its way: Qt's Wayland event thread then calls into the freed object
// and the program dies (SIGSEGV in QWaylandWindow::handleFrameCallback, right
// after xdg_popup.destroy; seen under mutter about once in a few hundred
// menu closes on a busy machine).
//
// A hidden window keeps its object: hiding takes only the surface away. So
// the close of a watched menu's window becomes a hide of the menu; the next
// show gives the same window a new surface, as after any hide. Hiding alone
// still races with a frame callback in flight (the callback destroyed twice,
// desktop/wayland/lastframewaited.h), so the menu stops painting and its last
// frame is waited for first: a frame, some 16 ms, while the menu closes.

#include <QObject>

#include <initializer_list>
#include <vector>

class QMenu;

namespace sapienta {

class MenuWindowKept final : public QObject {
public:
    // Watches these menus; owned by the first. Does nothing off Wayland.
    explicit MenuWindowKept(std::initializer_list<QMenu *> menus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<QMenu *> m_menus; // children of the window, as this is
};

} // namespace sapienta
