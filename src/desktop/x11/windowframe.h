#pragma once
// The frame the desktop puts around the main window, as far as it can be
// known before the window is first shown.

#include "app/windowfit.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace sapienta {

// On X11, asks the window manager which frame it will put around the window
// that platformWindow makes and returns (_NET_REQUEST_FRAME_EXTENTS); it is
// called only there. None when there is no manager, or it does not say within
// a short wait, or the desktop is not X11; `unanswered` then says whether a
// manager was asked and did not answer in time.
std::optional<FrameMargins> frameBeforeShow(const std::function<QWindow *()> &platformWindow,
                                            bool *unanswered = nullptr);

// The frame the toolkit knows of now (after the first show); none without a window.
FrameMargins frameNow(const QWindow *window);

// Hears of the frame that an X11 window manager too busy to answer before the
// first show sets on the window later (_NET_FRAME_EXTENTS): calls `known`
// with it once, the first time, on the GUI thread. Ends with its scope.
class LateFrame final : public QAbstractNativeEventFilter {
public:
    LateFrame(const QWindow *window, std::function<void(const FrameMargins &)> known);
    ~LateFrame() override;
    LateFrame(const LateFrame &) = delete;
    LateFrame &operator=(const LateFrame &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    const QWindow *m_window;
    std::function<void(const FrameMargins &)> m_known;
    std::uint32_t m_id = 0;
    std::uint32_t m_extents = 0;
};

// A LateFrame for window on X11, none elsewhere.
std::unique_ptr<LateFrame> watchForLateFrame(const QWindow *window, std::function<void(const FrameMargins &)> known);

} // namespace sapienta
