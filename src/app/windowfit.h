#pragma once
// Where the window goes on its screen, and at what scale. The window is
// 16000 twips wide and that width over the golden ratio high; on a screen
// whose free area (without panels) cannot hold it with its frame, the whole
// window and its text shrink by one factor until it does, menu and close box
// included. On a screen big enough nothing changes.

#include <cstdint>
#include <optional>
#include <vector>

namespace sapienta {

// In the toolkit's logical pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A size in the toolkit's logical pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PixelSize &, const PixelSize &) = default;
};

// What the window manager adds around the window on each side.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend constexpr bool operator==(const FrameMargins &, const FrameMargins &) = default;
};

struct WindowFit {
    // The window and the passage's font sizes are this share of their
    // design sizes: 1 exactly where the window fits as designed.
    double scale = 1.0;
    // The window's own size at that scale (what the start-up sets), pixels.
    int width = 0;
    int height = 0;
    // Where the frame's top left corner goes: centred in the area, or at the
    // area's top left where even the smallest scale does not fit.
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const WindowFit &, const WindowFit &) = default;
};

// Lengths in the logic are twips, 1440 to the inch.
inline constexpr double kTwipsPerInch = 1440.0;
// The window's width as designed; its height is the width over the golden ratio.
inline constexpr float kWindowWidthTwips = 16000.0f;
inline constexpr double kGoldenRatio = 1.618033988749894848204586834365638118; // (1 + sqrt 5) / 2

// Below this the text would no longer be readable: the window stops shrinking
// and keeps its menu on the screen instead.
inline constexpr double kSmallestWindowScale = 0.25;

// The window's width at scale 1: 16000 twips at `pixelsPerInch`.
double designWindowWidth(double pixelsPerInch);

// The window's height for a width of `width` whole pixels: the start-up
// sets the height from the width it reads back, over the golden ratio.
int windowHeightFor(int width);

// The largest scale up to 1 at which the window with `frame` around it fits
// `area`, and where it then stands.
WindowFit fitWindow(ScreenArea area, FrameMargins frame, double pixelsPerInch);

// What a screen must hold besides the window's design size for the window to
// fit as designed: a frame and a panel or two.
inline constexpr PixelSize kFrameAndPanelsSlack{64, 128};

// The room a screen must have for the window of `designSize` with a frame and
// panels around it.
PixelSize roomWanted(PixelSize designSize);

// Whether the compositor is asked how much room the output of `screen` (Qt's
// geometry, at `devicePixelRatio`) really has. Not where Qt's screen holds
// `wanted` at scale 1: that costs the usual start nothing. Scaled, Qt's size
// may be the mode's, in device pixels, and is not trusted.
bool asksOutputRoom(ScreenArea screen, double devicePixelRatio, PixelSize wanted);

// The area the window is fitted to: the screen's free area (`available`,
// without panels and docks), and where the compositor said the output has
// less room than Qt's screen (`outputRoom`, from the screen's top left
// corner), only the part of it inside that room: the compositor's word counts.
ScreenArea roomToFit(ScreenArea available, ScreenArea screen, std::optional<PixelSize> outputRoom);

// What the fit is chosen from where there may be several outputs.
struct OutputFits {
    // The fit on the screen the toolkit has the window on, and on each other.
    WindowFit onItsScreen;
    std::vector<WindowFit> onOtherScreens;
    // The window system tells which output shows the window only once it
    // shows it (a Wayland compositor: mutter takes the pointer's), and
    // whether it has told by now.
    bool outputToldOnShow = false;
    bool outputTold = false;
};

struct ChosenFit {
    WindowFit fit;
    // Fitted before the output is told: fitted again when it is.
    bool waitsForOutput = false;
};

// The fit on the window's screen, except where the window system has yet to
// tell which output shows the window and there are others: then the smallest
// of them all (the window's own on a tie), never too big where it lands; it
// grows where it has room once told.
ChosenFit fitUntilOutputTold(const OutputFits &fits);

// The area fitted to without any screen: room without bound, so the window
// keeps its design size.
inline constexpr ScreenArea kRoomWithoutScreen{0, 0, 1 << 15, 1 << 15};

} // namespace sapienta
