#pragma once
// The saved-passages file: one entry per save, only ever appended to.

#include "savefile/entrybytes.h"

#include <chrono>
#include <cstddef>
#include <functional>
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

// Saves into a regular file, a named pipe that a program reads, or a device
// that takes bytes (/dev/null). Refuses, with a reason, what would make the
// save wait or do harm: a pipe nobody reads, a socket, a disk device, a file
// another program keeps locked, a symbolic link another user could have
// planted in a folder everyone can write to such as /tmp. SIGTERM, SIGHUP,
// SIGINT and SIGQUIT that arrive during a save take effect once the entry is
// on disk.
class SavedPassagesFile final : public PassageWriter {
public:
    // A relative path is taken against the working directory at each save.
    explicit SavedPassagesFile(std::string path = "Sapienta.txt");
    SaveResult append(std::string_view entry) override;

    // For tests of what happens inside a save: called in each save once the
    // entry's pending mark is on the file, before its bytes are written.
    void setHoldWhileMarked(std::function<void()> hold);

private:
    std::string m_path;
    std::function<void()> m_holdWhileMarked;
};

} // namespace sapienta
