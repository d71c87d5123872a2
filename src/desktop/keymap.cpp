/*
 * Turns a Qt key event into one key code in steps: the event's scan code is taken as an XKB
 * keycode only under X11 or Wayland, and virtualKeyCode tries letters, then digits, function keys
 * and a table of named keys. A letter from another script is looked up by keycode in a US keymap
 * that is built once and kept. A key that no step recognises gives 0.
 */
#include "desktop/keymap.h"

#include "desktop/platform.h"
#include "app/keycodes.h"

#include <QChar>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

namespace sapienta {

namespace {

// The US keymap, compiled on the first key that needs it: Latin layouts never do.
class UsKeymap {
public:
    UsKeymap()
    {
        // Built from the names alone, whatever XKB_DEFAULT_* say.
        m_context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        // Leaves m_keymap null, so letterAt answers 0 for every key; a keymap that fails to
        // compile ends the same way.
        if (m_context == nullptr)
            return;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~UsKeymap()
    {
        // Both calls accept null, so a constructor that stopped early needs no check here.
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }
    UsKeymap(const UsKeymap &) = delete;
    UsKeymap &operator=(const UsKeymap &) = delete;

    char letterAt(std::uint32_t keycode) const
    {
        if (m_keymap == nullptr)
            return 0;
        const xkb_keysym_t *syms = nullptr;
        // Layout 0, level 0 is the key without Shift, hence the lowercase range below. The count
        // is 0 for a keycode the keymap lacks. The symbols belong to the keymap and are not freed
        // here.
        if (xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, 0, &syms) != 1)
            return 0;
        if (syms[0] < XKB_KEY_a || syms[0] > XKB_KEY_z)
            return 0;
        // Keycode 24 has the symbol q, 16 after a, so 'A' + 16 gives 'Q'.
        return static_cast<char>('A' + (syms[0] - XKB_KEY_a));
    }

private:
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
};

// Qt gives a letter key the code of its capital, as a code point; its own
// keys (F1, Escape, ...) lie above the last code point.
bool isLetterOfAnotherScript(int qtKey)
{
    if (qtKey <= 0 || qtKey > 0x10FFFF)
        return false;
    const auto c = static_cast<char32_t>(qtKey);
    if (!QChar::isLetter(c))
        return false;
    switch (QChar::script(c)) {
    // An accented letter such as é ends here, so latinLetter gives 0 for it instead of the US
    // letter on that key.
    case QChar::Script_Latin:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Unknown:
        return false;
    default:
        return true;
    }
}

} // namespace

char usLetterAt(std::uint32_t xkbKeycode)
{
    // Built during the first call and kept, even if building failed: it is not tried again.
    static const UsKeymap keymap;
    return keymap.letterAt(xkbKeycode);
}

char latinLetter(int qtKey, std::uint32_t xkbKeycode)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<char>(qtKey);
    // Keycode 0 means none was reported, so a Cyrillic letter then gives 0.
    if (xkbKeycode != 0 && isLetterOfAnotherScript(qtKey))
        return usLetterAt(xkbKeycode);
    return 0;
}

std::int16_t virtualKeyCode(int key, bool keypad, std::uint32_t xkbKeycode)
{
    // Qt's codes for letters and digits are their ASCII codes, as are Windows'.
    if (const char letter = latinLetter(key, xkbKeycode))
        return static_cast<std::int16_t>(letter);
    // Key 5 gives 53 from the main row, but Numpad0 + 5 from the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<std::int16_t>(keypad ? vk::Numpad0 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<std::int16_t>(vk::F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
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

std::uint32_t xkbKeycode(const QKeyEvent &event)
{
    // Elsewhere (offscreen, synthetic events) the scan code means nothing.
    const WindowSystem system = windowSystem();
    return system == WindowSystem::X11 || system == WindowSystem::Wayland ? event.nativeScanCode() : 0;
}

std::int16_t VirtualKeyCode(const QKeyEvent &event)
{
    return virtualKeyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier), xkbKeycode(event));
}

} // namespace sapienta
