#include "desktop/wayland/lastframewaited.h"

#include "desktop/platform.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

namespace sapienta {

namespace {

// A compositor sends no frame for a window it does not show (another on
// top, another workspace); a frame takes 16 ms at 60 Hz.
constexpr int kLongestWaitMs = 200;

class UpdateWatch final : public QObject {
public:
    explicit UpdateWatch(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void waitForLastFrame(QWindow *window)
{
    if (windowSystem() != WindowSystem::Wayland || window == nullptr || !window->isExposed())
        return;
    QEventLoop loop;
    UpdateWatch watch(loop);
    window->installEventFilter(&watch);
    window->requestUpdate();
    QTimer::singleShot(kLongestWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

} // namespace sapienta
