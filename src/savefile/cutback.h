#pragma once
// Taking back bytes of our own at the end of the file, and nothing else.

#include <sys/types.h>

namespace sapienta {

enum class CutBack {
    Cut,       // the file ended where our bytes end, and now ends where they began
    Overtaken, // something was written after our bytes: nothing was cut
    Refused,   // the file takes no cut (append-only) or cannot say its size
};

// Cuts the file back to `start` only if it still ends exactly at `end`, the
// end of the bytes a save of ours wrote from `start` on, looked at right
// before the cut. A program that takes no lock (`echo >>`) may append at any
// moment; what it wrote is never cut. While the look and the cut run, the
// file is leased for writing where the system allows it: a program that
// opens the file then waits until the cut is done. One that had the file
// open already and writes in the microseconds between the look and the cut
// is the one case no system call can rule out.
//
// The file must be open only once in this process, through `fd`.
CutBack cutBackOwnBytes(int fd, off_t start, off_t end);

} // namespace sapienta
