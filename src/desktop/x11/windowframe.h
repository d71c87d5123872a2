#pragma once
// The frame the desktop puts around the main window.

#include "app/windowfit.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace sapienta {

// Asks an X11 window manager which frame it will put around a window, and
// hears the answer without waiting for it: the window is shown at once and
// fitted again when the frame comes. The request (_NET_REQUEST_FRAME_EXTENTS)
// goes only to a manager that offers it (openbox, mutter); the answer is the
// frame set on the window (_NET_FRAME_EXTENTS), which a manager that does not
// answer sets once it has taken the window (KWin).
class FrameQuestion final : public QAbstractNativeEventFilter {
public:
    // `known` gets the frame the first time it is set, as its event comes
    // in on the GUI thread, before the toolkit handles the events after it
    // (the first paint among them).
    FrameQuestion(QWindow &window, std::function<void(const FrameMargins &)> known);
    ~FrameQuestion() override;
    FrameQuestion(const FrameQuestion &) = delete;
    FrameQuestion &operator=(const FrameQuestion &) = delete;

    // The frame if it is set by now (one round trip to the X server), none
    // before; `known` is not called for a frame read here.
    std::optional<FrameMargins> frameNow();
    // Whether a window manager runs that says it sets the frame on the
    // windows it takes (_NET_FRAME_EXTENTS in _NET_SUPPORTED): the frame
    // will come, sooner or later.
    bool managerTellsFrame() const { return m_managerTellsFrame; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void stopListening();

    const QWindow &m_window;
    std::function<void(const FrameMargins &)> m_known;
    std::uint32_t m_id = 0;
    std::uint32_t m_extents = 0;
    bool m_listening = false;
    bool m_managerTellsFrame = false;
};

// On X11: makes the window's native window, asks about its frame and returns
// the question. None elsewhere.
std::unique_ptr<FrameQuestion> askForFrame(QWindow &window, std::function<void(const FrameMargins &)> known);

// The frame the toolkit knows of now (after the first show); none without a window.
FrameMargins frameNow(const QWindow *window);

} // namespace sapienta
