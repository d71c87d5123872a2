#include "widgets/windowplacement.h"

#include "desktop/platform.h"
#include "desktop/wayland/output.h"
#include "desktop/wayland/sizetoldagain.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace sapienta {

namespace {

// How long the first paint waits at most, from the moment the window is
// mapped, for a frame that the window manager tells only once it has taken
// the window (KWin: 10 to 40 ms after it maps it, more on a busy machine).
constexpr int kLongestPaintHold = 1000;
// How long the held paint waits, once the window has its fitted size, for
// the move to its fitted place (KWin: 3 ms after the resize); a manager that
// keeps the window where it put it sends none.
constexpr int kLongestMoveWait = 50;
// How long after its first show a Wayland window that the compositor has not
// made active (or moved to another output) takes its output to be known.
constexpr int kLongestOutputWait = 500;

ScreenArea areaOf(const QRect &r)
{
    return ScreenArea{r.x(), r.y(), r.width(), r.height()};
}

} // namespace

// Keeps the window from painting until it stands where the fit puts it, as
// the window system tells (the manager moves and sizes it a little after the
// toolkit asks), or for a short while at most once it is mapped: before that
// nothing of it can be seen, however long a busy manager takes to map it.
class WindowPlacement::PaintHold final : public QObject {
public:
    explicit PaintHold(QWidget &window) : m_window(window), m_handle(window.windowHandle())
    {
        m_window.setUpdatesEnabled(false);
        // The window system's word comes to the native window: the widget
        // took its new geometry when it was asked for and hears nothing more.
        if (m_handle)
            m_handle->installEventFilter(this);
        else
            release();
    }
    ~PaintHold() override { release(); }
    PaintHold(const PaintHold &) = delete;
    PaintHold &operator=(const PaintHold &) = delete;

    // Paints once the window system tells that the window has gone from
    // `from` to `to`, or at once where they are the same.
    void releaseAt(const QRect &from, const QRect &to)
    {
        m_to = to;
        m_moved = from.topLeft() == to.topLeft();
        m_resized = from.size() == to.size();
        settled();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!event->spontaneous())
            return false;
        if (event->type() == QEvent::Expose && !m_deadlineSet && m_handle->isExposed()) {
            m_deadlineSet = true;
            QTimer::singleShot(kLongestPaintHold, this, [this] { release(); });
        }
        if (!m_to.isValid())
            return false;
        // The geometry the window system reported in this event: the native
        // window's current one may already be a later request of the toolkit.
        if (event->type() == QEvent::Move)
            m_moved = m_moved || static_cast<QMoveEvent *>(event)->pos() == m_to.topLeft();
        else if (event->type() == QEvent::Resize)
            m_resized = m_resized || static_cast<QResizeEvent *>(event)->size() == m_to.size();
        settled();
        return false;
    }

private:
    void settled()
    {
        if (m_moved && m_resized) {
            release();
        } else if (m_resized && !m_waitingForMove) {
            m_waitingForMove = true;
            QTimer::singleShot(kLongestMoveWait, this, [this] { release(); });
        }
    }

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_window.setUpdatesEnabled(true);
    }

    QWidget &m_window;
    QWindow *m_handle;
    QRect m_to;
    bool m_moved = false;
    bool m_resized = false;
    bool m_deadlineSet = false;
    bool m_waitingForMove = false;
    bool m_held = true;
};

WindowPlacement::WindowPlacement(QWidget &window, std::function<void()> rescaled, std::function<bool()> ended)
    : m_window(window), m_rescaled(std::move(rescaled)), m_ended(std::move(ended))
{
}

WindowPlacement::~WindowPlacement() = default;

void WindowPlacement::askAboutFrame()
{
    // On a small screen the window with its title bar must fit, not the
    // window alone, so the frame comes into the fit. The size is fixed first:
    // asked about a resizable window, a window manager answers for that
    // (openbox: a taller frame, with a grip along the bottom).
    const int designWidth = static_cast<int>(std::lround(designWindowWidth(m_window.logicalDpiX())));
    m_designSize = PixelSize{designWidth, windowHeightFor(designWidth)};
    m_window.setFixedSize(m_designSize.width, m_designSize.height + m_ownTitleBar);
    if (windowSystem() != WindowSystem::X11)
        return;
    m_window.winId();
    if (QWindow *handle = m_window.windowHandle())
        // Heard as the event comes, so that the window is sized for the
        // frame before it paints where it can be.
        m_frameQuestion = askForFrame(*handle, [this](const FrameMargins &frame) { fitAgain(frame); });
}

void WindowPlacement::fitBeforeShow()
{
    std::optional<FrameMargins> frame;
    if (m_frameQuestion)
        frame = m_frameQuestion->frameNow();
    m_frameKnown = frame.has_value();
    fitTo(frame.value_or(FrameMargins{}));
}

void WindowPlacement::aboutToShow()
{
    if (m_shownOnce || m_frameKnown || !m_frameQuestion)
        return;
    // The manager answers while the window is made (openbox: in 1.5 to 2.5
    // ms); where it has, the window opens fitted, else it is fitted when the
    // answer comes, without waiting for it here.
    if (const auto frame = m_frameQuestion->frameNow()) {
        fitAgain(*frame);
        return;
    }
    // Not yet (KWin tells only once it has taken the window, a few
    // milliseconds after it maps it): the window paints once fitted, so
    // that the first picture seen is the fitted one; not much later in any
    // case, should the frame never come.
    if (m_frameQuestion->managerTellsFrame())
        m_paintHold = std::make_unique<PaintHold>(m_window);
}

std::optional<PixelSize> WindowPlacement::outputRoom(const QScreen &screen)
{
    const auto known = m_outputRooms.find(&screen);
    if (known != m_outputRooms.end())
        return known->second;
    std::optional<PixelSize> room;
    const PixelSize wanted = roomWanted(m_designSize);
    const ScreenArea geometry = areaOf(screen.geometry());
    if (windowSystem() == WindowSystem::Wayland && asksOutputRoom(geometry, screen.devicePixelRatio(), wanted))
        if (const auto answer = waylandOutputRoom(
                {geometry.x, geometry.y, geometry.width, geometry.height, {wanted.width, wanted.height}}))
            room = PixelSize{answer->width, answer->height};
    m_outputRooms.emplace(&screen, room);
    return room;
}

WindowFit WindowPlacement::fitOn(const QScreen &screen, const FrameMargins &frame)
{
    // Without panels, docks and the like: where windows may go.
    const ScreenArea area = roomToFit(areaOf(screen.availableGeometry()), areaOf(screen.geometry()), outputRoom(screen));
    // The window's own title bar is a part of its frame.
    FrameMargins outside = frame;
    outside.top += m_ownTitleBar;
    return fitWindow(area, outside, m_window.logicalDpiX());
}

void WindowPlacement::fitTo(const FrameMargins &frame)
{
    m_frame = frame;
    const QScreen *screen = m_window.screen();
    if (!screen) {
        FrameMargins outside = frame;
        outside.top += m_ownTitleBar;
        m_fit = fitWindow(kRoomWithoutScreen, outside, m_window.logicalDpiX());
        return;
    }
    OutputFits fits;
    fits.onItsScreen = fitOn(*screen, frame);
    for (const QScreen *other : QGuiApplication::screens())
        if (other != screen)
            fits.onOtherScreens.push_back(fitOn(*other, frame));
    fits.outputToldOnShow = windowSystem() == WindowSystem::Wayland;
    fits.outputTold = m_outputKnown;
    const ChosenFit chosen = fitUntilOutputTold(fits);
    m_fit = chosen.fit;
    m_outputKnown = !chosen.waitsForOutput;
    m_fittedScreen = screen;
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
    // Which output the compositor shows the window on is known only from
    // now on (its surface enters it; mutter takes the one with the pointer):
    // the window is fitted to it, and again when it moves to another. Qt
    // tells of a screen only where it changes; the compositor has told by
    // the time it makes the window active, or soon after the show anyway.
    if (windowSystem() != WindowSystem::Wayland)
        return;
    QWindow *handle = m_window.windowHandle();
    if (!handle)
        return;
    // A refit may come while the toolkit holds back the size it tells.
    tellSizeAgainWhenExposed(*handle);
    QObject::connect(handle, &QWindow::screenChanged, &m_window, [this] { outputKnown(); });
    if (m_outputKnown)
        return;
    QObject::connect(handle, &QWindow::activeChanged, &m_window, [this, handle] {
        if (handle->isActive())
            QMetaObject::invokeMethod(&m_window, [this] { outputKnown(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(kLongestOutputWait, &m_window, [this] { outputKnown(); });
}

void WindowPlacement::outputKnown()
{
    const bool first = !m_outputKnown;
    m_outputKnown = true;
    if (first || m_window.screen() != m_fittedScreen)
        refit(m_frame);
}

void WindowPlacement::fitAgain(const FrameMargins &frame)
{
    m_frameKnown = true;
    const QRect before = m_window.geometry();
    if (frame != m_frame)
        refit(frame);
    if (m_paintHold)
        m_paintHold->releaseAt(before, QRect(QPoint(m_fit.x + m_frame.left, m_fit.y + m_frame.top), m_window.size()));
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
