#pragma once
// What the window logic sees of a save: the writer it is handed, what a save
// comes back with, and the bounds every save keeps.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace sapienta {

struct SaveResult {
    bool ok = false;
    std::string file;   // the file name as it was opened, e.g. "Sapienta.txt"
    std::string folder; // absolute path of the folder it lies in
    std::string reason; // the system's reason when !ok, e.g. "Permission denied"
};

// Where entries go. The window logic holds a PassageWriter& so tests can hand in
// a failing or recording one.
class PassageWriter {
public:
    virtual ~PassageWriter() = default;
    // Appends the entry whole or not at all, and returns only once it is on disk.
    virtual SaveResult append(std::string_view entry) = 0;
};

// The longest a save waits for anything: for another program's lock on the
// file, for a pipe or device to take the bytes. Another instance's save holds
// the lock for milliseconds.
inline constexpr std::chrono::milliseconds kSaveWaitLimit{2000};

// The longest entry a save marks while it writes it, and so the most a later
// save reads back to take a torn one away: far above the longest entry the
// catalogue makes (under 1 KiB). A longer entry is saved all the same, unmarked.
inline constexpr std::size_t kLongestEntry = 16 * 1024;

} // namespace sapienta
