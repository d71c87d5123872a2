#pragma once
// The menu bar's overflow button, the arrow that shows the items that do not
// fit, gets its icon from the style when the menu bar is made. The style reads
// it from PNG files through a reader that first loads every image-format
// plugin (GIF, ICO, JPEG with libjpeg) to let each look at the file: some 2
// million instructions and 180 KiB before the window is mapped, for a button
// that shows only when the menu does not fit. Here it gets its icon, the
// same one, when it is shown, and not before.

class QMainWindow;
class QMenuBar;

namespace sapienta {

// Wraps the application's style, whichever the desktop or the user chose, so
// that the window's menu bar can be made without the overflow icon. Every
// other question goes to that style unchanged. Once, before the first window.
void wrapApplicationStyle();

// The window's menu bar, made now if it is not there yet. Under the wrapped
// style its overflow button gets its icon when it is first shown.
QMenuBar *menuBarWithIconOnShow(QMainWindow &window);

} // namespace sapienta
