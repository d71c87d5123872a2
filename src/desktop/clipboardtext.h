#pragma once
// Text put on the clipboard in the forms desktop programs read. Qt offers a
// plain QClipboard::setText as "text/plain" (and, on Wayland, its UTF-8
// variant); GTK programs ask for "text/plain;charset=utf-8" or the X11 name
// "UTF8_STRING" first, and a compositor that passes the list on unchanged
// (weston) leaves some of them with nothing they take. Here every form is
// named in the offer itself.

#include <QString>

class QWindow;

namespace sapienta {

// Puts `text` on the clipboard, and on the primary selection where the
// window system has one (a middle click pastes it), as UTF-8 under
// "text/plain;charset=utf-8", "UTF8_STRING" and "text/plain". `window` is the
// program's window, which a Wayland compositor wants to hold the keyboard
// when the selection is set (see selectionwhenfocused.h).
void putTextOnClipboard(QWindow *window, const QString &text);

} // namespace sapienta
