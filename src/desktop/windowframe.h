#pragma once
// The frame the desktop puts around the main window, as far as it can be
// known before the window is first shown.

#include "app/windowfit.h"

#include <optional>

class QWidget;

namespace sapienta {

// On X11, asks the window manager which frame it will put around `window`
// (_NET_REQUEST_FRAME_EXTENTS; it creates the native window if need be). None
// when there is no manager, or it does not say within a short wait, or the
// desktop is not X11.
std::optional<FrameMargins> frameBeforeShow(QWidget &window);

// The frame the toolkit knows of now (after the first show).
FrameMargins frameNow(const QWidget &window);

} // namespace sapienta
