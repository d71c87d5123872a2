#pragma once
// The saved-passages file: one entry per save, only ever appended to.

#include "savefile/passagewriter.h"

#include <functional>
#include <string>
#include <string_view>

namespace sapienta {

// Saves into a regular file, a named pipe that a program reads, or a device
// that takes bytes (/dev/null). Refuses, with a reason, what would make the
// save wait or do harm: a pipe nobody reads, a socket, a disk device, a file
// another program keeps locked or leased, a symbolic link, pipe or file
// another user could have planted in a shared folder such as /tmp, a
// filesystem that does not answer while the save opens, locks and reads.
// SIGTERM, SIGHUP, SIGINT and SIGQUIT that arrive during a save take effect
// once the entry is on disk.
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
