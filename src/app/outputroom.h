#pragma once
// How much room a Wayland output really has for windows, decided from what
// the compositor said: which of its outputs is Qt's screen, whether Qt's size
// is the output's device pixels or already the windows' logical ones, and
// the compositor's bounds for a toplevel over the output's scale. The asking
// is desktop/wayland/output's.

#include <optional>
#include <vector>

namespace sapienta {

struct OutputRoom {
    int width = 0; // in the units windows are sized in
    int height = 0;
    friend constexpr bool operator==(const OutputRoom &, const OutputRoom &) = default;
};

struct OutputQuestion {
    // The screen as Qt has it.
    int screenX = 0;
    int screenY = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    // Below this room the compositor's bounds are asked too.
    OutputRoom roomWanted;
};

// One output as the compositor described it (wl_output, version 2).
struct OutputSeen {
    int x = 0;
    int y = 0;
    int modeWidth = 0; // the current mode, in device pixels; 0 if none was told
    int modeHeight = 0;
    int scale = 1;
};

// Which output is the screen Qt has: the one at the screen's top left corner,
// else the first with a mode; none where no output told its mode.
std::optional<OutputSeen> outputOfScreen(const std::vector<OutputSeen> &outputs, int screenX, int screenY);

// The room from the output alone, and how to read the compositor's bounds.
struct OutputReading {
    OutputRoom room;
    // What Qt's size and the bounds are divided by: the output's scale where
    // Qt's size is the mode itself, in device pixels; 1 otherwise.
    int scale = 1;
    // Whether the compositor's bounds for a toplevel are worth asking: only
    // where the room is less than wanted, as panels could matter then.
    bool asksBounds = false;
};
OutputReading readOutput(const OutputQuestion &question, const std::optional<OutputSeen> &output);

// The room, within the compositor's bounds (0 by 0 where none were given),
// where it is less than Qt's screen; none where the screen is all there is.
std::optional<OutputRoom> roomWithin(const OutputQuestion &question, const OutputReading &reading,
                                     OutputRoom bounds);

} // namespace sapienta
