#pragma once
// The lock on the saved-passages file, waited for within a bound.

#include <chrono>

namespace sapienta {

using SaveClock = std::chrono::steady_clock;

enum class Lock {
    Held,        // this save alone writes the file now
    Busy,        // another program held it until the deadline
    Unsupported, // the file takes no lock (some pipes, devices, filesystems)
    Abandoned,   // the program was asked to end while it waited
};

// Takes both kinds of lock that programs use on a file: flock, which other
// instances of this program take, and an open-file-description lock on the
// whole file, which conflicts with the POSIX locks (fcntl, lockf) of other
// programs and scripts. Waits for them until `deadline`.
Lock lockWithin(int fd, SaveClock::time_point deadline);

} // namespace sapienta
