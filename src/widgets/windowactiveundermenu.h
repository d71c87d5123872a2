#pragma once
// A window whose menu is open is still the active window: the screen reader
// is not told that it was activated again.
//
// An open menu is a window of its own that takes the window system's
// keyboard focus (on X11 by its grab, on Wayland as a popup with a grab);
// Qt keeps the window that opened it active meanwhile. Qt 6.4 answers the
// window's loss of the focus with an accessibility "active state changed"
// for the window, and its AT-SPI bridge reports that as window:activate,
// for the window is still active. Orca takes it for the window coming back
// and says "Sapienta frame" while the passage's menu is still open, as if it
// had closed. Qt does nothing else with that focus event, so the window is
// kept from seeing it while one of the program's menus is open. The real
// activation once the menu closes, and a real deactivation (the window
// manager gives another program the keyboard, when no menu is open), are
// reported as before.

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace sapienta {

class WindowActiveUnderMenu final : public QObject {
public:
    // Watches this top-level widget's window once it exists; owned by it.
    explicit WindowActiveUnderMenu(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPointer<QWindow> m_watched;
};

} // namespace sapienta
