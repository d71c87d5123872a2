#pragma once
// QApplication ends the process with abort() when no platform plugin comes up,
// as when there is no display to connect to: a core file and a message about
// reinstalling. While one of these guards lives, that end becomes one line on
// stderr naming the display tried, and exit status 1. What Qt logs meanwhile is
// held back, and passed on once the connection stands.

#include <string>

namespace sapienta {

class DisplayConnectionGuard {
public:
    // platform and display: what -platform and -display named, or empty.
    DisplayConnectionGuard(std::string platform, std::string display);
    ~DisplayConnectionGuard() { release(); }
    // The connection stands: Qt's messages go their usual way again.
    void release();
    DisplayConnectionGuard(const DisplayConnectionGuard &) = delete;
    DisplayConnectionGuard &operator=(const DisplayConnectionGuard &) = delete;

private:
    bool m_released = false;
};

// "DISPLAY is not set", "DISPLAY=:7", "WAYLAND_DISPLAY=wayland-1; DISPLAY=:0":
// the displays that the platforms Qt tries would connect to. The variables are
// read when it is called, so a platform chosen in main() counts.
std::string displaysTried(const std::string &platform, const std::string &display);

} // namespace sapienta
