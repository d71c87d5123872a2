#include "app/windowfit.h"

#include <algorithm>
#include <cmath>

namespace sapienta {

namespace {
bool fits(int width, const ScreenArea &area, const FrameMargins &frame)
{
    return width + frame.left + frame.right <= area.width
           && windowHeightFor(width) + frame.top + frame.bottom <= area.height;
}
} // namespace

double designWindowWidth(double pixelsPerInch)
{
    return static_cast<double>(kWindowWidthTwips) * pixelsPerInch / kTwipsPerInch;
}

int windowHeightFor(int width)
{
    return static_cast<int>(std::lround(static_cast<double>(width) / kGoldenRatio));
}

WindowFit fitWindow(ScreenArea area, FrameMargins frame, double pixelsPerInch)
{
    const double design = designWindowWidth(pixelsPerInch);
    const int full = static_cast<int>(std::lround(design));
    const int smallest = std::max(1, static_cast<int>(std::ceil(design * kSmallestWindowScale)));

    // Whole pixels: the widest window that fits, found from the width the
    // free area allows and stepped down while its rounded height does not.
    int width = full;
    if (!fits(width, area, frame)) {
        const double byWidth = area.width - frame.left - frame.right;
        const double byHeight = (area.height - frame.top - frame.bottom) * kGoldenRatio;
        width = std::clamp(static_cast<int>(std::floor(std::min(byWidth, byHeight))) + 1, smallest, full);
        while (width > smallest && !fits(width, area, frame))
            --width;
    }

    WindowFit fit;
    // The view maps twips to pixels at this scale; width / design gives back
    // exactly `width` pixels for the 16000 twips.
    fit.scale = width == full ? 1.0 : static_cast<double>(width) / design;
    fit.width = width;
    fit.height = windowHeightFor(width);
    const int outerWidth = width + frame.left + frame.right;
    const int outerHeight = fit.height + frame.top + frame.bottom;
    // Too big even so: the top left stays on the screen, with the menu.
    fit.x = area.x + std::max(0, (area.width - outerWidth) / 2);
    fit.y = area.y + std::max(0, (area.height - outerHeight) / 2);
    return fit;
}

PixelSize roomWanted(PixelSize designSize)
{
    return {designSize.width + kFrameAndPanelsSlack.width, designSize.height + kFrameAndPanelsSlack.height};
}

bool asksOutputRoom(ScreenArea screen, double devicePixelRatio, PixelSize wanted)
{
    return devicePixelRatio > 1.0 || screen.width < wanted.width || screen.height < wanted.height;
}

ScreenArea roomToFit(ScreenArea available, ScreenArea screen, std::optional<PixelSize> outputRoom)
{
    if (!outputRoom)
        return available;
    // The overlap of the two; none at all where they do not meet.
    const int left = std::max(available.x, screen.x);
    const int top = std::max(available.y, screen.y);
    const int right = std::min(available.x + available.width, screen.x + outputRoom->width);
    const int bottom = std::min(available.y + available.height, screen.y + outputRoom->height);
    if (right <= left || bottom <= top)
        return ScreenArea{};
    return ScreenArea{left, top, right - left, bottom - top};
}

ChosenFit fitUntilOutputTold(const OutputFits &fits)
{
    if (!fits.outputToldOnShow || fits.outputTold || fits.onOtherScreens.empty())
        return {fits.onItsScreen, false};
    WindowFit smallest = fits.onItsScreen;
    for (const WindowFit &other : fits.onOtherScreens)
        if (other.scale < smallest.scale)
            smallest = other;
    return {smallest, true};
}

} // namespace sapienta
