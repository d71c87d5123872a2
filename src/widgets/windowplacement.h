#pragma once
// Where the main window goes and at what scale, over the window's life: the
// frame asked for before the first show (X11), the room the compositor
// really gives (Wayland), the fit, the place, and the fit again when the
// frame becomes known only later. The rules are app/windowfit's; this asks
// the desktop and moves the window.

#include "app/windowfit.h"
#include "desktop/x11/windowframe.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScreen;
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

    // As early as may be: fixes the design size and asks the window manager
    // about the frame (X11), which answers while the window is made.
    void askAboutFrame();
    // Before the first show: learns what it can of the frame and the room,
    // and sets the scale for them.
    void fitBeforeShow();
    // Moves the window where the fit put it.
    void place();
    // Right before the window is shown: fitted to a frame known by now. A
    // frame that comes later is fitted to as it comes.
    void aboutToShow();
    // Each time the window is shown; the first time, a frame the toolkit
    // draws itself (Wayland) is known, and may change the fit.
    void shown();
    // The share of their design sizes that the window and its text have.
    double scale() const { return m_fit.scale; }

private:
    // On Wayland: how much room the output really has, where it may be
    // less than Qt was told (the compositor asked once a screen).
    std::optional<PixelSize> outputRoom(const QScreen &screen);
    // The fit on a screen's free area with this frame.
    WindowFit fitOn(const QScreen &screen, const FrameMargins &frame);
    // Sets the scale for the screen's free area and this frame.
    void fitTo(const FrameMargins &frame);
    // The frame became known: sizes and places the window for it where it
    // differs from the frame fitted.
    void fitAgain(const FrameMargins &frame);
    // Sizes and places the window again for this frame and the screen now.
    void refit(const FrameMargins &frame);
    // The compositor has told which output the window is on (Wayland), or
    // it is on another now: fitted to its room.
    void outputKnown();

    QWidget &m_window;
    std::function<void()> m_rescaled;
    std::function<bool()> m_ended;
    WindowFit m_fit;
    FrameMargins m_frame;
    class PaintHold;

    PixelSize m_designSize;
    std::unique_ptr<FrameQuestion> m_frameQuestion; // X11
    bool m_frameKnown = false;
    std::unique_ptr<PaintHold> m_paintHold; // the first paint, until the frame is known
    // Per screen, only where less than the screen Qt has.
    std::map<const QScreen *, std::optional<PixelSize>> m_outputRooms;
    int m_ownTitleBar = 0;
    bool m_shownOnce = false;
    // Until the compositor tells, the window fits every output (Wayland).
    bool m_outputKnown = false;
    const QScreen *m_fittedScreen = nullptr;
};

} // namespace sapienta
