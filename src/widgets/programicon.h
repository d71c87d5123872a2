#pragma once
// The program's icon at every size the hicolor theme has up to 256 pixels, so
// docks, task bars and Alt-Tab show it sharp rather than a scaled 32 x 32.

#include <QIcon>

class QWidget;

namespace sapienta {

// 32 x 32 alone: what the window carries from the start.
QIcon windowIcon32();
// Every size, 16 to 256.
QIcon programIcon();

// Gives the shown window every size once it has been exposed and painted:
// decoding and sending 90 000 pixels then costs its start-up nothing, and the
// window manager takes the new icon as it comes.
void addIconSizesOnceShown(QWidget &window);

// Shows the window for the first time with its icon given in the order its
// window system wants it.
void showWithIcons(QWidget &window);

} // namespace sapienta
