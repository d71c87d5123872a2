/*
 * Translates a Qt key event into a Windows virtual-key code: ranges that run in step in both
 * numberings are shifted by arithmetic, the rest go through a switch. The window's key handler
 * passes on only non-zero results.
 */
#include "qt/keymap.h"

#include "app/keycodes.h"

#include <QKeyEvent>

namespace sapienta {

std::int16_t VirtualKeyCode(const QKeyEvent &event)
{
    const int key = event.key();
    // Qt's codes for letters and digits are their ASCII codes, as are Windows'.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Letters lie above Key_9, so the first test keeps them out of the keypad case. Keypad 5
        // gives Numpad0 + 5.
        if (key <= Qt::Key_9 && (event.modifiers() & Qt::KeypadModifier))
            return static_cast<std::int16_t>(vk::Numpad0 + (key - Qt::Key_0));
        return static_cast<std::int16_t>(key);
    }
    // Both numberings are consecutive here: F5 gives vk::F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<std::int16_t>(vk::F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own.
    case Qt::Key_Backtab:
        return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Control:
        return vk::Control;
    case Qt::Key_Alt:
        return vk::Menu;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_PageUp:
        return vk::Prior;
    case Qt::Key_PageDown:
        return vk::Next;
    case Qt::Key_End:
        return vk::End;
    case Qt::Key_Home:
        return vk::Home;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Insert:
        return vk::Insert;
    case Qt::Key_Delete:
        return vk::Delete;
    default:
        return 0;
    }
}

} // namespace sapienta
