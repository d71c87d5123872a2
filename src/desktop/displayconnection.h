#pragma once
// QApplication ends the process with abort() when no platform plugin comes up,
// as when there is no display to connect to: a core file and a message about
// reinstalling. While one of these guards lives, that end becomes one line on
// stderr naming the display tried, and exit status 1. What Qt logs meanwhile is
// held back, and passed on once the connection stands.

#include <string>

namespace sapienta {

// At the end, after the window was hidden: one more turn of the event loop
// hands the window system what hiding it asked for, so the window is closed
// by the program, not dropped with its connection.
void handOverLastRequests();

class DisplayConnectionGuard {
public:
    // platform and display: what -platform and -display named, or empty.
    DisplayConnectionGuard(std::string platform, std::string display);
    ~DisplayConnectionGuard() { release(); }
    // The application object is made. A platform that came up without a
    // screen (linuxfb with no framebuffer) would abort() at the window: that
    // too is one line and status 1. Otherwise the connection stands, and Qt's
    // messages go their usual way again.
    void connected();
    void release();
    DisplayConnectionGuard(const DisplayConnectionGuard &) = delete;
    DisplayConnectionGuard &operator=(const DisplayConnectionGuard &) = delete;

private:
    bool m_released = false;
};

} // namespace sapienta
