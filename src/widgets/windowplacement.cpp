#include "widgets/windowplacement.h"

#include "desktop/platform.h"
#include "desktop/wayland/output.h"

#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace sapienta {

namespace {

ScreenArea areaOf(const QRect &r)
{
    return ScreenArea{r.x(), r.y(), r.width(), r.height()};
}

} // namespace

WindowPlacement::WindowPlacement(QWidget &window, std::function<void()> rescaled, std::function<bool()> ended)
    : m_window(window), m_rescaled(std::move(rescaled)), m_ended(std::move(ended))
{
}

WindowPlacement::~WindowPlacement() = default;

void WindowPlacement::fitBeforeShow()
{
    // On a small screen the window with its title bar must fit, not the
    // window alone, so the frame comes into the fit. The size is fixed first:
    // asked about a resizable window, a window manager answers for that
    // (openbox: a taller frame, with a grip along the bottom).
    const int designWidth = static_cast<int>(std::lround(designWindowWidth(m_window.logicalDpiX())));
    m_window.setFixedSize(designWidth, windowHeightFor(designWidth) + m_ownTitleBar);
    bool unanswered = false;
    const std::optional<FrameMargins> frame = frameBeforeShow(
        [this] {
            m_window.winId();
            return m_window.windowHandle();
        },
        &unanswered);
    if (windowSystem() == WindowSystem::Wayland)
        askOutputRoom(PixelSize{m_window.width(), m_window.height()});
    fitTo(frame.value_or(FrameMargins{}));
    // A window manager too busy to answer in time tells the frame later,
    // once the window is up: it is fitted again then.
    if (unanswered)
        m_lateFrame = watchForLateFrame(m_window.windowHandle(), [this](const FrameMargins &late) {
            QMetaObject::invokeMethod(&m_window, [this, late] { fitAgain(late); }, Qt::QueuedConnection);
        });
}

void WindowPlacement::askOutputRoom(PixelSize designSize)
{
    const QScreen *screen = m_window.screen();
    if (!screen)
        return;
    const PixelSize wanted = roomWanted(designSize);
    const ScreenArea geometry = areaOf(screen->geometry());
    if (!asksOutputRoom(geometry, screen->devicePixelRatio(), wanted))
        return;
    const std::optional<OutputRoom> room = waylandOutputRoom(
        {geometry.x, geometry.y, geometry.width, geometry.height, {wanted.width, wanted.height}});
    if (room)
        m_outputRoom = PixelSize{room->width, room->height};
}

void WindowPlacement::fitTo(const FrameMargins &frame)
{
    m_frame = frame;
    ScreenArea area = kRoomWithoutScreen;
    if (const QScreen *screen = m_window.screen())
        // Without panels, docks and the like: where windows may go.
        area = roomToFit(areaOf(screen->availableGeometry()), areaOf(screen->geometry()), m_outputRoom);
    FrameMargins outside = frame;
    outside.top += m_ownTitleBar;
    m_fit = fitWindow(area, outside, m_window.logicalDpiX());
}

void WindowPlacement::place()
{
    // The window itself goes inside the frame, so that the frame stands where
    // the fit put it, whichever way the window manager reads a position.
    // Where the compositor places windows itself (Wayland), this does nothing.
    const QPoint at(m_fit.x + m_frame.left, m_fit.y + m_frame.top);
    if (QWindow *handle = m_window.windowHandle())
        handle->setPosition(at);
    else
        m_window.move(at);
}

void WindowPlacement::shown()
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // A frame the toolkit draws itself (Wayland) is known only once shown:
    // when it changes the fit, size the window again before it is painted.
    const FrameMargins frame = frameNow(m_window.windowHandle());
    if (frame != FrameMargins{}) // not known yet on X11
        fitAgain(frame);
}

void WindowPlacement::fitAgain(const FrameMargins &frame)
{
    m_lateFrame.reset();
    if (frame == m_frame)
        return;
    refit(frame);
}

void WindowPlacement::refit(const FrameMargins &frame)
{
    if (m_ended())
        return;
    const double before = m_fit.scale;
    fitTo(frame);
    if (m_fit.scale != before)
        m_rescaled();
    place();
}

} // namespace sapienta
