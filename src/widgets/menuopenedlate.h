#pragma once
// A menu opened by a key that the screen reader held back, shown on Wayland
// without a grab of the keyboard and pointer.
//
// A menu on Wayland is a popup with a grab, and the compositor grants the
// grab only for the input event it names by serial; weston only for its very
// latest key event, press or release. Qt names the latest key press it has
// received. Under a screen reader, Qt's accessibility bridge holds each key
// until the screen reader has looked at it (up to 100 ms) and then hands
// back a copy; by the time the copy of Down opens the Display menu, the key
// has been let go, and in a burst of keys the later ones have come in too.
// weston refuses the popup, Qt closes the menu at once, and the keys after it
// (Down, Return) go to the window: Return draws a passage instead of choosing
// BlackWhite.
//
// Without a grab there is nothing to refuse. Qt itself still sends every key
// to the open menu, in order, and a click outside it closes it; a menu opened
// by a click, or by a key no one held back, keeps its grab as before.

#include <QObject>

class QMenu;

namespace sapienta {

class MenuOpenedLate final : public QObject {
public:
    // Watches these menus and the input that opens them; owned by the first.
    explicit MenuOpenedLate(std::initializer_list<QMenu *> menus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The latest key or button event was a copy handed back by the
    // accessibility bridge, not the window system's own.
    bool m_lastInputHeldBack = false;
};

} // namespace sapienta
