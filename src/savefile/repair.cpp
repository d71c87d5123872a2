#include "savefile/repair.h"

#include "savefile/pendingmark.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace sapienta {

namespace {

bool readAt(int fd, off_t at, std::string &bytes)
{
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Repair repairInterruptedSave(const OpenedFile &file)
{
    const int fd = file.fd.get();
    std::string text;
    switch (readMark(fd, text)) {
    case MarkOnFile::None:
        return Repair::Done;
    case MarkOnFile::Unreadable:
        return Repair::Unreadable;
    case MarkOnFile::Found:
        break;
    }
    struct stat st {};
    const auto pending = parseMark(text);
    if (pending && ::fstat(fd, &st) == 0) {
        const off_t part = st.st_size - pending->start;
        const auto tear = std::find_if(pending->tears.begin(), pending->tears.end(),
                                       [part](const TearPoint &t) { return t.part == part; });
        if (part > 0 && tear != pending->tears.end()) {
            // The file was opened for writing only; it is read through a
            // second open of the same file, never trusting the name alone.
            const UniqueFd reader = openForReading(file);
            if (!reader)
                return Repair::Unreadable; // a later save that may read it takes it back
            // A tear point lies inside the entry, and no entry is longer than
            // kLongestEntry: this reads a few pages at the most.
            std::string tail(static_cast<std::size_t>(part), '\0');
            if (readAt(reader.get(), pending->start, tail) && digestOf(tail) == tear->digest) {
                if (::ftruncate(fd, pending->start) != 0)
                    return Repair::Done; // no cutting here (an append-only file): left as it is
                ::fsync(fd);
            }
        }
    }
    clearPending(fd);
    return Repair::Done;
}

} // namespace sapienta
