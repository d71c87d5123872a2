#include "savefile/savedpassagesfile.h"

#include "savefile/boundedcall.h"
#include "savefile/cutback.h"
#include "savefile/failure.h"
#include "savefile/filelock.h"
#include "savefile/openpolicy.h"
#include "savefile/pendingmark.h"
#include "savefile/repair.h"
#include "savefile/signalguard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sapienta {

namespace {

// Where the entry's bytes went. Appended, each write lands at the end of
// the file as it is then; `start` stays -1 where the file has no offsets (a
// pipe), and `oneRun` is false where a write did not follow the one before.
struct Written {
    std::size_t bytes = 0;
    off_t start = -1;
    off_t end = -1;
    bool oneRun = true;
};

// Writes the whole entry. A pipe or device that takes no more bytes for a
// while is given up on rather than waited for.
Failure writeEntry(int fd, const struct stat &st, std::string_view entry, Written &written,
                   SaveClock::time_point deadline)
{
    while (written.bytes < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + written.bytes, entry.size() - written.bytes);
        if (n > 0) {
            const bool first = written.bytes == 0;
            written.bytes += static_cast<std::size_t>(n);
            if (S_ISREG(st.st_mode)) {
                const off_t after = ::lseek(fd, 0, SEEK_CUR);
                if (after < 0 || (!first && after - n != written.end))
                    written.oneRun = false;
                if (first)
                    written.start = after - n;
                written.end = after;
            }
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

// What the save needs before it writes, found by calls that only open, lock,
// look and read, so that all of it can be given up on together.
struct Prepared {
    OpenedFile file;
    Lock lock = Lock::Unsupported;
    Failure failure;
    RepairPlan repair;
};

Prepared prepare(const std::string &path, SaveClock::time_point deadline)
{
    Prepared p;
    for (;;) {
        p.file = openSaveFile(path, p.failure, deadline);
        if (!p.file.fd)
            return p;
        p.lock = lockWithin(p.file.fd.get(), deadline);
        if (p.lock == Lock::Busy || p.lock == Lock::Abandoned) {
            p.failure = {EWOULDBLOCK, p.lock == Lock::Busy ? "another program is using the file"
                                                           : "the program was asked to end"};
            p.file = {};
            return p;
        }
        // While the save waited for the lock, the name may have been given to
        // another file or taken away (mv, rm). Written into what was opened,
        // the entry would be in a file nobody can reach: it goes where the
        // name leads now, within the same wait.
        if (p.lock != Lock::Held || !S_ISREG(p.file.st.st_mode) || stillNamedBy(path, p.file))
            break;
        if (SaveClock::now() >= deadline) {
            p.failure = {EWOULDBLOCK, "another program kept replacing the file"};
            p.file = {};
            return p;
        }
    }
    if (p.lock == Lock::Held && S_ISREG(p.file.st.st_mode))
        p.repair = planRepair(p.file);
    return p;
}

constexpr auto kAnswerGrace = std::chrono::milliseconds(500);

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
    // The waits inside end by the deadline themselves; a little more is given
    // before a filesystem that does not answer is taken to be stalled.
    auto prepared = answerWithin<Prepared>(deadline + kAnswerGrace,
                                           [path = m_path, deadline] { return prepare(path, deadline); });
    if (!prepared)
        return failedSave(m_path, SignalsDuringSave::endingAsked()
                                      ? Failure{EINTR, "the program was asked to end"}
                                      : Failure{ETIMEDOUT, "the file's filesystem did not answer for 2 seconds"});
    if (prepared->failure.failed())
        return failedSave(m_path, prepared->failure);
    OpenedFile &file = prepared->file;
    const int fd = file.fd.get();
    const bool locked = prepared->lock == Lock::Held;
    const bool regular = S_ISREG(file.st.st_mode);
    if (const Failure refused = carryOutRepair(file, prepared->repair); refused.failed())
        return failedSave(m_path, refused);

    // One open with O_APPEND and the whole entry composed before it is written:
    // every write lands at the end, so a failed save leaves the file as it was
    // and two programs saving at once never interleave their entries.
    const off_t sizeBefore = regular ? ::lseek(fd, 0, SEEK_END) : -1;
    const bool marked = locked && sizeBefore >= 0 && markPending(fd, sizeBefore, entry);
    if (m_holdWhileMarked)
        m_holdWhileMarked();
    Written written;
    Failure failure = writeEntry(fd, file.st, entry, written, SaveClock::now() + kSaveWaitLimit);
    // The beep that follows means "saved": the bytes must be on disk first.
    // fsync fails with EINVAL on files that cannot be synced (pipes, /dev/null);
    // those have nothing to lose, so only real errors count.
    bool synced = false;
    if (failure.error == 0) {
        synced = ::fsync(fd) == 0;
        if (!synced && errno != EINVAL && errno != EROFS)
            failure.error = errno;
    }
    if (failure.error != 0 && written.bytes > 0 && regular && locked) {
        // A short write or a failed sync left part of an entry, or all of it
        // unsynced: take it back so the file holds whole entries only, but
        // only while nothing follows it. Without the lock another program's
        // entry may already follow ours, and cutting would lose it.
        const bool ours = written.oneRun && written.start >= 0;
        if (ours && cutBackOwnBytes(fd, written.start, written.end) == CutBack::Overtaken)
            failure.reason = std::string(std::strerror(failure.error))
                             + "; another program wrote to the file after the part of the entry that was written, "
                               "so nothing was cut: that part, from byte "
                             + std::to_string(written.start) + " on, and what follows it were left as they are";
    }
    if (marked)
        clearPending(fd);
    // A sync that succeeded put the whole entry on disk: an error the close
    // reports after it (a network filesystem's last flush) cannot take it back.
    if (!file.fd.close() && failure.error == 0 && !synced)
        failure.error = errno;
    if (failure.failed())
        return failedSave(m_path, failure);
    return savedTo(m_path);
}

} // namespace sapienta
