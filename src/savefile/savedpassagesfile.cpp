#include "savefile/savedpassagesfile.h"

#include "savefile/failure.h"
#include "savefile/filelock.h"
#include "savefile/openpolicy.h"
#include "savefile/pendingmark.h"
#include "savefile/repair.h"
#include "savefile/signalguard.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sapienta {

namespace {

// Writes the whole entry. A pipe or device that takes no more bytes for a
// while is given up on rather than waited for.
Failure writeEntry(int fd, const struct stat &st, std::string_view entry, std::size_t &written,
                   SaveClock::time_point deadline)
{
    while (written < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + written, entry.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SaveClock::now());
            if (left.count() <= 0 || SignalsDuringSave::endingAsked())
                return {EAGAIN, S_ISFIFO(st.st_mode) ? "the program reading the named pipe is not taking the passage"
                                                     : "the device is not taking the passage"};
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            continue;
        }
        if (n < 0 && errno == EPIPE && S_ISFIFO(st.st_mode))
            return {EPIPE, "the program reading the named pipe stopped reading it"};
        return {n < 0 ? errno : EIO, {}}; // no progress and no reason: do not spin
    }
    return {};
}

} // namespace

SavedPassagesFile::SavedPassagesFile(std::string path) : m_path(std::move(path)) {}

void SavedPassagesFile::setHoldWhileMarked(std::function<void()> hold)
{
    m_holdWhileMarked = std::move(hold);
}

SaveResult SavedPassagesFile::append(std::string_view entry)
{
    // Declared first, so it ends last: a signal held during the save takes
    // effect once the file is closed.
    const SignalsDuringSave signals;

    const auto deadline = SaveClock::now() + kSaveWaitLimit;
    Failure failure;
    OpenedFile file;
    Lock lock = Lock::Unsupported;
    for (;;) {
        file = openSaveFile(m_path, failure);
        if (!file.fd)
            return failedSave(m_path, failure);
        lock = lockWithin(file.fd.get(), deadline);
        if (lock == Lock::Busy || lock == Lock::Abandoned)
            return failedSave(m_path, {EWOULDBLOCK, lock == Lock::Busy ? "another program is using the file"
                                                                      : "the program was asked to end"});
        // While the save waited for the lock, the name may have been given to
        // another file or taken away (mv, rm). Written into what was opened,
        // the entry would be in a file nobody can reach: it goes where the
        // name leads now, within the same wait.
        if (lock != Lock::Held || !S_ISREG(file.st.st_mode) || stillNamedBy(m_path, file))
            break;
        if (SaveClock::now() >= deadline)
            return failedSave(m_path, {EWOULDBLOCK, "another program kept replacing the file"});
    }
    const int fd = file.fd.get();
    const bool locked = lock == Lock::Held;
    const bool regular = S_ISREG(file.st.st_mode);
    if (locked && regular && repairInterruptedSave(file) == Repair::Unreadable)
        return failedSave(m_path, {EACCES, "the file may end in part of an entry that a save did not finish, "
                                           "and it cannot be read to take that part back"});

    // One open with O_APPEND and the whole entry composed before it is written:
    // every write lands at the end, so a failed save leaves the file as it was
    // and two programs saving at once never interleave their entries.
    const off_t sizeBefore = regular ? ::lseek(fd, 0, SEEK_END) : -1;
    const bool marked = locked && sizeBefore >= 0 && markPending(fd, sizeBefore, entry);
    if (m_holdWhileMarked)
        m_holdWhileMarked();
    std::size_t written = 0;
    failure = writeEntry(fd, file.st, entry, written, SaveClock::now() + kSaveWaitLimit);
    // The beep that follows means "saved": the bytes must be on disk first.
    // fsync fails with EINVAL on files that cannot be synced (pipes, /dev/null);
    // those have nothing to lose, so only real errors count.
    if (failure.error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        failure.error = errno;
    if (failure.error != 0 && written > 0 && sizeBefore >= 0 && locked) {
        // A short write left part of an entry behind: take it back so the file
        // holds whole entries only. Without the lock another program's entry
        // may already follow ours, and cutting would lose it.
        if (::ftruncate(fd, sizeBefore) != 0) {
            // Nothing more can be done; the reason reported is the write's.
        }
    }
    if (marked)
        clearPending(fd);
    if (!file.fd.close() && failure.error == 0)
        failure.error = errno;
    if (failure.error != 0)
        return failedSave(m_path, failure);
    return savedTo(m_path);
}

} // namespace sapienta
