#pragma once
// Alt tapped alone puts the menu bar in keyboard mode, once per tap, with a
// screen reader listening too.
//
// The menu bar decides on a tap from the key events as they come from the
// window system. When a screen reader listens to keys, Qt's accessibility
// bridge holds each key, asks the screen reader, and then posts a copy of it;
// Qt sends a posted key press through the shortcut check again, so the menu
// bar would see the same tap a second time and leave keyboard mode as soon as
// it had entered it. This filter keeps those second looks from the menu bar.

#include <QObject>

class QMenuBar;

namespace sapienta {

class MenuBarAltTap final : public QObject {
public:
    // Watches the window that holds the menu bar; owned by the menu bar.
    // Made after the menu bar, so that it sees the window's events first.
    explicit MenuBarAltTap(QMenuBar *menuBar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace sapienta
