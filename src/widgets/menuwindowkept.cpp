#include "widgets/menuwindowkept.h"

#include "desktop/platform.h"
#include "desktop/wayland/lastframewaited.h"

#include <QEvent>
#include <QMenu>
#include <QWindow>

namespace sapienta {

MenuWindowKept::MenuWindowKept(std::initializer_list<QMenu *> menus) : QObject(*menus.begin())
{
    if (windowSystem() != WindowSystem::Wayland)
        return;
    for (QMenu *menu : menus) {
        menu->installEventFilter(this);
        m_menus.push_back(menu);
    }
}

bool MenuWindowKept::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The native window is made by the first show, before this event.
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->windowHandle()) {
            QWindow *window = menu->windowHandle();
            window->removeEventFilter(this); // once, however often it shows
            window->installEventFilter(this);
        }
        return false;
    }
    if (event->type() == QEvent::Close) {
        for (QMenu *menu : m_menus)
            if (menu->windowHandle() == watched) {
                // Its last frame handled first, as for the main window.
                menu->setUpdatesEnabled(false);
                waitForLastFrame(menu->windowHandle());
                menu->hide();
                menu->setUpdatesEnabled(true);
                return true; // taken: the window is not destroyed
            }
    }
    return false;
}

} // namespace sapienta
