#pragma once
// The window's icon at every size the hicolor theme has up to 256 pixels, so
// docks, task bars and Alt-Tab show it sharp rather than a scaled 32 x 32.

#include <QIcon>

namespace sapienta {

QIcon programIcon();

} // namespace sapienta
