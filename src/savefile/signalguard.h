#pragma once
// Signals while a save runs: the ones that ask the program to end wait until
// the entry is on disk; the ones a write can raise become failed writes.

#include <array>
#include <csignal>

namespace sapienta {

// The signals that ask the program to end. One that arrives in the middle of
// a save would leave part of an entry and its pending mark behind; held, it
// takes effect once the entry is synced and the mark is gone. A handler, not
// a blocked mask: the toolkit's own threads would take a signal the saving
// thread blocks, and its default action would end the program there and then.
//
// Past the file-size limit the kernel sends SIGXFSZ, and to a pipe that its
// reader has closed SIGPIPE, both ending the program by default. Ignored while
// a save runs, the write fails with EFBIG or EPIPE instead, and the save is
// reported and taken back like any other failed write. SIGIO, also fatal by
// default, tells the holder of a lease that another program opens the file:
// the save leases the file for the moment of a cut and needs no telling.
class SignalsDuringSave {
public:
    SignalsDuringSave();
    ~SignalsDuringSave();
    SignalsDuringSave(const SignalsDuringSave &) = delete;
    SignalsDuringSave &operator=(const SignalsDuringSave &) = delete;

    // The program has been asked to end: waiting for anything is pointless.
    static bool endingAsked();

    static constexpr std::array<int, 4> kEnding{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    static constexpr std::array<int, 3> kIgnored{SIGXFSZ, SIGPIPE, SIGIO};

private:
    std::array<bool, kEnding.size() + kIgnored.size()> m_saved{};
};

} // namespace sapienta
