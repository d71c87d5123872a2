#include "widgets/accesskeys.h"

#include "desktop/keymap.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>

namespace sapienta {

LayoutAccessKeys::LayoutAccessKeys(QMenuBar *menuBar) : QObject(menuBar), m_menuBar(menuBar)
{
    menuBar->installEventFilter(this);
    menuBar->window()->installEventFilter(this);
}

QAction *LayoutAccessKeys::itemFor(char letter) const
{
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(letter)));
    for (QAction *action : m_menuBar->actions())
        if (action->isVisible() && action->isEnabled() && QKeySequence::mnemonic(action->text()) == wanted)
            return action;
    return nullptr;
}

bool LayoutAccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        return false;
    const char letter = latinLetter(key->key(), xkbKeycode(*key));
    if (letter == 0)
        return false;

    if (watched == m_menuBar) {
        // Opened by Alt: the menu bar finds the item by the letter typed, so
        // it gets the Latin one instead. A key it does not take goes on to
        // the window from there, as a Latin key would.
        QKeyEvent latin(QEvent::KeyPress, letter, key->modifiers(), QString(QChar::fromLatin1(letter).toLower()),
                        key->isAutoRepeat(), static_cast<quint16>(key->count()));
        QCoreApplication::sendEvent(m_menuBar, &latin);
        return true;
    }

    // Alt+key on the window: what the menu bar's shortcut does for a Latin letter.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    QAction *item = itemFor(letter);
    if (item == nullptr)
        return false;
    if (item->menu() != nullptr)
        m_menuBar->setActiveAction(item);
    else
        item->trigger();
    return true;
}

} // namespace sapienta
