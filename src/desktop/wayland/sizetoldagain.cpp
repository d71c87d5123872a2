#include "desktop/wayland/sizetoldagain.h"

#include <QEvent>
#include <QObject>
#include <QWindow>

namespace sapienta {

namespace {

class SizeToldAgain final : public QObject {
public:
    explicit SizeToldAgain(QWindow &window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Seen before the window repaints for the exposure, so that the size
        // goes out with the commit of that picture.
        if (event->type() != QEvent::Expose)
            return false;
        const bool exposed = m_window.isExposed();
        if (exposed && m_unexposed)
            // QWindow::resize reaches the plugin even at the same size.
            m_window.resize(m_window.size());
        m_unexposed = !exposed;
        return false;
    }

private:
    QWindow &m_window;
    // Not exposed before the first show either: told at the first exposure.
    bool m_unexposed = true;
};

} // namespace

void tellSizeAgainWhenExposed(QWindow &window)
{
    new SizeToldAgain(window);
}

} // namespace sapienta
