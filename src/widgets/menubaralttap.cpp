#include "widgets/menubaralttap.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>

namespace sapienta {

MenuBarAltTap::MenuBarAltTap(QMenuBar *menuBar) : QObject(menuBar)
{
    menuBar->window()->installEventFilter(this);
}

bool MenuBarAltTap::eventFilter(QObject *, QEvent *event)
{
    // The window system's own events (spontaneous) have already told the
    // menu bar of the tap; a copy posted back by the accessibility bridge
    // must not tell it again. Nothing else is taken: the copy's key press
    // still goes on to the window.
    if (event->type() != QEvent::ShortcutOverride || event->spontaneous())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
}

} // namespace sapienta
