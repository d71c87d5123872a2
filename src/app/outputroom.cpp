#include "app/outputroom.h"

#include <algorithm>

namespace sapienta {

std::optional<OutputSeen> outputOfScreen(const std::vector<OutputSeen> &outputs, int screenX, int screenY)
{
    std::optional<OutputSeen> chosen;
    for (const OutputSeen &o : outputs)
        if (o.modeWidth > 0 && (!chosen || (o.x == screenX && o.y == screenY)))
            chosen = o;
    return chosen;
}

OutputReading readOutput(const OutputQuestion &question, const std::optional<OutputSeen> &output)
{
    OutputReading reading;
    reading.room = OutputRoom{question.screenWidth, question.screenHeight};
    // Only where Qt's size is the mode itself: a compositor that scales by a
    // fraction (KWin at 150 %: scale 2, 1280x720 of a 1920x1080 mode) gave
    // Qt the right size already.
    const bool inDevicePixels = output && output->scale > 1 && output->modeWidth == question.screenWidth
                                && output->modeHeight == question.screenHeight;
    if (inDevicePixels) {
        reading.scale = output->scale;
        reading.room = OutputRoom{output->modeWidth / reading.scale, output->modeHeight / reading.scale};
    }
    reading.asksBounds =
        reading.room.width < question.roomWanted.width || reading.room.height < question.roomWanted.height;
    return reading;
}

std::optional<OutputRoom> roomWithin(const OutputQuestion &question, const OutputReading &reading, OutputRoom bounds)
{
    OutputRoom room = reading.room;
    // The compositor's work area, without panels; mutter gives it in device
    // pixels as it gives the output's size.
    if (bounds.width > 0 && bounds.height > 0) {
        room.width = std::min(room.width, bounds.width / reading.scale);
        room.height = std::min(room.height, bounds.height / reading.scale);
    }
    if (room.width < question.screenWidth || room.height < question.screenHeight)
        return room;
    return std::nullopt;
}

} // namespace sapienta
