#include "widgets/windowactiveundermenu.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace sapienta {

WindowActiveUnderMenu::WindowActiveUnderMenu(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool WindowActiveUnderMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The toolkit's window is made at the first show (and made anew if
        // the widget's native window is).
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
            QWindow *window = m_window->windowHandle();
            if (window && window != m_watched) {
                if (m_watched)
                    m_watched->removeEventFilter(this);
                m_watched = window;
                window->installEventFilter(this);
            }
        }
        return false;
    }
    // The keyboard gone to one of the program's menus: Qt keeps the window
    // active, and the focus event would only be reported as an activation.
    return watched == m_watched && event->type() == QEvent::FocusOut && QApplication::activePopupWidget() != nullptr;
}

} // namespace sapienta
