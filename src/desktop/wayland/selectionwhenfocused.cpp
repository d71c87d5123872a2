/*
 * Holds a callback back until its window gains focus or a timer runs out, whichever comes first.
 * whenSelectionMayBeSet either runs the callback before it returns or hands it to the one
 * PendingSelection, where the focus signal and the timeout both end in setNow.
 */
#include "desktop/wayland/selectionwhenfocused.h"

#include "desktop/platform.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace sapienta {

namespace {

// Far longer than the compositor takes to hand the keyboard back.
constexpr int kLongestWaitMs = 1000;

class PendingSelection final : public QObject {
public:
    PendingSelection()
    {
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, &PendingSelection::setNow);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (m_set && focus != nullptr && focus == m_window)
                setNow();
        });
    }

    void wait(QWindow *window, std::function<void()> set)
    {
        m_window = window;
        m_set = std::move(set);
        // Restarts a running timer, so a callback that replaces another after 900 ms still gets
        // its full 1000 ms.
        m_timeout.start(kLongestWaitMs);
    }

private:
    void setNow()
    {
        m_timeout.stop();
        // Taken out and cleared before the call, so that a callback which leads back to wait()
        // does not have its new entry wiped afterwards.
        const std::function<void()> set = std::move(m_set);
        m_set = nullptr;
        if (set)
            set();
    }

    // Becomes null if the window is destroyed; no focus change matches then, and the timeout runs
    // the callback.
    QPointer<QWindow> m_window;
    std::function<void()> m_set;
    QTimer m_timeout;
};

} // namespace

void whenSelectionMayBeSet(QWindow *window, std::function<void()> setSelection)
{
    if (windowSystem() != WindowSystem::Wayland || window == nullptr || QGuiApplication::focusWindow() == window) {
        setSelection();
        return;
    }
    // Made once, with the application as parent: gone with it.
    static PendingSelection *const pending = [] {
        auto *p = new PendingSelection;
        p->setParent(qGuiApp);
        return p;
    }();
    pending->wait(window, std::move(setSelection));
}

} // namespace sapienta
