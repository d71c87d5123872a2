#pragma once
// Where the main window goes and at what scale, over the window's life: the
// frame asked for before the first show (X11), the room the compositor
// really gives (Wayland), the fit, the place, and the fit again when the
// frame becomes known only later. The rules are app/windowfit's; this asks
// the desktop and moves the window.

#include "app/windowfit.h"
#include "desktop/x11/windowframe.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sapienta {

class WindowPlacement {
public:
    // `rescaled` sizes the window's contents again after a late frame changed
    // the scale; `ended` says the program is ending, when nothing moves.
    WindowPlacement(QWidget &window, std::function<void()> rescaled, std::function<bool()> ended);
    ~WindowPlacement();
    WindowPlacement(const WindowPlacement &) = delete;
    WindowPlacement &operator=(const WindowPlacement &) = delete;

    // The window draws its own title bar this high across its top (where the
    // compositor draws none). It counts as a part of the frame, as a window
    // manager's does: the golden ratio stays the inside's. Before the fit.
    void setOwnTitleBarHeight(int height) { m_ownTitleBar = height; }

    // Before the first show: fixes the design size, learns what it can of
    // the frame and the room, and sets the scale for them.
    void fitBeforeShow();
    // Moves the window where the fit put it.
    void place();
    // Each time the window is shown; the first time, a frame the toolkit
    // draws itself (Wayland) is known, and may change the fit.
    void shown();
    // The share of their design sizes that the window and its text have.
    double scale() const { return m_fit.scale; }

private:
    // On Wayland, before the first show: asks the compositor how much room
    // the output really has, where it may be less than Qt was told.
    void askOutputRoom(PixelSize designSize);
    // Sets the scale for the screen's free area and this frame.
    void fitTo(const FrameMargins &frame);
    // The frame became known after the start: sizes and places the window
    // for it where it differs from the frame fitted.
    void fitAgain(const FrameMargins &frame);
    // Sizes and places the window again for this frame and the screen now.
    void refit(const FrameMargins &frame);

    QWidget &m_window;
    std::function<void()> m_rescaled;
    std::function<bool()> m_ended;
    WindowFit m_fit;
    FrameMargins m_frame;
    std::unique_ptr<LateFrame> m_lateFrame; // until the frame is known
    std::optional<PixelSize> m_outputRoom;  // only where less than the screen Qt has
    int m_ownTitleBar = 0;
    bool m_shownOnce = false;
};

} // namespace sapienta
