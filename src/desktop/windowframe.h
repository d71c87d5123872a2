#pragma once
// The frame the desktop puts around the main window, as far as it can be
// known before the window is first shown.

#include "app/windowfit.h"

#include <functional>
#include <optional>

class QWindow;

namespace sapienta {

// On X11, asks the window manager which frame it will put around the window
// that platformWindow makes and returns (_NET_REQUEST_FRAME_EXTENTS); it is
// called only there. None when there is no manager, or it does not say within
// a short wait, or the desktop is not X11.
std::optional<FrameMargins> frameBeforeShow(const std::function<QWindow *()> &platformWindow);

// The frame the toolkit knows of now (after the first show); none without a window.
FrameMargins frameNow(const QWindow *window);

} // namespace sapienta
