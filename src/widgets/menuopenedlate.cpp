#include "widgets/menuopenedlate.h"

#include "desktop/platform.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWindow>

namespace sapienta {

MenuOpenedLate::MenuOpenedLate(std::initializer_list<QMenu *> menus) : QObject(*menus.begin())
{
    if (windowSystem() != WindowSystem::Wayland)
        return;
    qApp->installEventFilter(this);
    for (QMenu *menu : menus)
        menu->installEventFilter(this);
}

bool MenuOpenedLate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A menu opens within the handling of the event that asks for it.
        m_lastInputHeldBack = !event->spontaneous();
        break;
    case QEvent::Show:
        // Before the toolkit makes the popup: the kind of window it makes
        // (a popup with a grab, or one without) follows the window's type.
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->windowHandle()) {
            QWindow *window = menu->windowHandle();
            const Qt::WindowType type = m_lastInputHeldBack ? Qt::ToolTip : Qt::Popup;
            window->setFlags((window->flags() & ~Qt::WindowType_Mask) | type);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace sapienta
