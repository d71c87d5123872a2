#include "savefile/savedpassagesfile.h"

#include "savefile/sha256.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace sapienta {

namespace {

// Windows-1252 bytes 80..9F: the Unicode character each stands for, 0 where
// the code page leaves the byte undefined.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char cp1252Byte(char16_t c)
{
    // Below 80 and from A0 to FF, 1252 is Latin-1, which is Unicode's first 256.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    // The catalogue holds only ASCII and U+00A0; anything else 1252 cannot hold
    // is written as "?" so a save never fails on a character.
    return '?';
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string encodeSavedEntry(std::u16string_view labelText)
{
    std::string bytes;
    bytes.reserve(labelText.size() + 6);
    bytes += "\r\n";
    for (std::size_t i = 0; i < labelText.size(); ++i) {
        const char16_t c = labelText[i];
        // A character beyond U+FFFF is one character in two code units: one "?".
        if (isHighSurrogate(c) && i + 1 < labelText.size() && isLowSurrogate(labelText[i + 1]))
            ++i;
        bytes += cp1252Byte(c);
    }
    bytes += "\r\n\r\n";
    return bytes;
}

namespace {

// ---- what the message names

// The working folder as far as the system can tell it: its path, of any
// length, or that it is gone.
std::string workingFolder()
{
    char *cwd = ::getcwd(nullptr, 0); // glibc finds paths longer than PATH_MAX too
    if (cwd == nullptr) {
        if (errno == ENOENT)
            return "the working folder no longer exists";
        return std::string("the working folder, whose path the system cannot tell (") + std::strerror(errno) + ")";
    }
    std::string path(cwd);
    std::free(cwd);
    return path;
}

std::string folderPart(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path)
{
    const std::string dir = folderPart(path);
    if (dir.front() == '/')
        return dir;
    const std::string cwd = workingFolder();
    if (cwd.front() != '/')
        return cwd; // what is known: that the folder cannot be named
    return dir == "." ? cwd : cwd + "/" + dir;
}

// Why a save failed: the system's error, or a reason of our own where the
// error alone would mislead ("No such device or address" for a pipe).
struct Failure {
    int error = 0;
    std::string reason;
};

SaveResult failed(const std::string &path, const Failure &failure)
{
    return {false, path, folderOf(path), failure.reason.empty() ? std::strerror(failure.error) : failure.reason};
}

using Clock = std::chrono::steady_clock;

// ---- signals while a save runs

// The signals that ask the program to end. One that arrives in the middle of
// a save would leave part of an entry and its pending mark behind; held, it
// takes effect once the entry is synced and the mark is gone. A handler, not
// a blocked mask: the toolkit's own threads would take a signal the saving
// thread blocks, and its default action would end the program there and then.
constexpr std::array<int, 4> kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Past the file-size limit the kernel sends SIGXFSZ, and to a pipe that its
// reader has closed SIGPIPE, both ending the program by default. Ignored while
// a save runs, the write fails with EFBIG or EPIPE instead, and the save is
// reported and taken back like any other failed write.
constexpr std::array<int, 2> kWriteSignals{SIGXFSZ, SIGPIPE};

constexpr std::array<int, kEndingSignals.size() + kWriteSignals.size()> kSaveSignals{
    kEndingSignals[0], kEndingSignals[1], kEndingSignals[2], kEndingSignals[3], kWriteSignals[0], kWriteSignals[1]};

// Shared with the handler, which may run on any of the program's threads, at
// any moment: before, during or just after the save's end. Lock-free atomics
// are safe to touch from a handler.
std::atomic<int> g_endingSignal{0};
std::atomic<bool> g_saving{false};
std::array<struct sigaction, kSaveSignals.size()> g_previous{};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void holdEndingSignal(int signal)
{
    // Recorded first and the save's state read after: either the save's end
    // finds the signal, or the handler finds the save over and passes the
    // signal on itself. It is never lost in between.
    int none = 0;
    g_endingSignal.compare_exchange_strong(none, signal);
    if (g_saving.load())
        return;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (kEndingSignals[i] == signal) {
            ::sigaction(signal, &g_previous[i], nullptr);
            ::raise(signal); // taken with the previous action once this returns
        }
    }
}

class SignalsDuringSave {
public:
    SignalsDuringSave()
    {
        g_endingSignal.store(0);
        g_saving.store(true);
        struct sigaction hold {};
        hold.sa_handler = holdEndingSignal;
        sigemptyset(&hold.sa_mask);
        for (const int signal : kEndingSignals)
            sigaddset(&hold.sa_mask, signal);
        hold.sa_flags = SA_RESTART;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < kSaveSignals.size(); ++i) {
            const bool ending = i < kEndingSignals.size();
            m_saved[i] = ::sigaction(kSaveSignals[i], ending ? &hold : &ignore, &g_previous[i]) == 0;
        }
    }
    ~SignalsDuringSave()
    {
        g_saving.store(false);
        for (std::size_t i = 0; i < kSaveSignals.size(); ++i)
            if (m_saved[i])
                ::sigaction(kSaveSignals[i], &g_previous[i], nullptr);
        // Now the signal does what it would have done: by default, end the
        // program; if it was ignored before the save, nothing.
        if (const int signal = g_endingSignal.exchange(0); signal != 0)
            ::raise(signal);
    }
    SignalsDuringSave(const SignalsDuringSave &) = delete;
    SignalsDuringSave &operator=(const SignalsDuringSave &) = delete;

    // The program has been asked to end: waiting for anything is pointless.
    static bool endingAsked() { return g_endingSignal.load() != 0; }

private:
    std::array<bool, kSaveSignals.size()> m_saved{};
};

// ---- opening

// Never blocks: a named pipe with no reader fails at once instead of waiting
// for one, a device that would wait for its other end does not wait.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A folder anyone may write to, where the sticky bit keeps each name to its
// owner: /tmp and the like.
bool isSharedFolder(const struct stat &folder)
{
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The name is a symbolic link. In a shared folder anyone can plant one where
// the file will be looked for, pointing at a file of the user's or at a name
// the save would then create; the save follows a link there only if the user
// or the folder's owner made it, the rule the kernel's protected_symlinks
// keeps, kept here on machines where that is off. The sticky bit keeps a link
// that passed from being swapped before it is opened.
int openThroughLink(const std::string &path, int refusal, Failure &failure)
{
    failure.error = refusal;
    const int dir = ::open(folderPart(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const std::string name = namePart(path);
    struct stat folder {};
    struct stat link {};
    int fd = -1;
    if (::fstat(dir, &folder) != 0 || ::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISLNK(link.st_mode)) {
        // Not a link after all: the first refusal stands.
    } else if (isSharedFolder(folder) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
        failure.reason = name + " is a symbolic link that another user made in a folder everyone can write to";
    } else if ((fd = ::openat(dir, name.c_str(), kOpenFlags, 0666)) < 0) {
        failure.error = errno;
    }
    ::close(dir);
    return fd;
}

// Opens the file to append to and says what it is; -1 and the reason if it
// is nothing a save can go into without waiting or harm.
int openSaveFile(const std::string &path, struct stat &st, Failure &failure)
{
    int fd = ::open(path.c_str(), kOpenFlags | O_NOFOLLOW, 0666);
    // A link: ELOOP, or EACCES where the kernel keeps the same rule itself.
    if (fd < 0 && (errno == ELOOP || errno == EACCES))
        fd = openThroughLink(path, errno, failure);
    else if (fd < 0)
        failure.error = errno;
    if (fd < 0) {
        // Opening without blocking fails with ENXIO on both of these.
        struct stat what {};
        if (failure.error == ENXIO && ::stat(path.c_str(), &what) == 0) {
            if (S_ISFIFO(what.st_mode))
                failure.reason = path + " is a named pipe that no program is reading";
            else if (S_ISSOCK(what.st_mode))
                failure.reason = path + " is a socket, which takes no file's bytes";
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        failure.error = errno;
    } else if (S_ISBLK(st.st_mode)) {
        failure.reason = path + " is a disk device: a save would write over what it holds";
    } else if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        return fd; // a file, a read pipe, or a device such as /dev/null
    } else {
        failure.reason = path + " is not a file";
    }
    ::close(fd);
    return -1;
}

// ---- the lock, waited for within bounds

enum class Lock { Held, Busy, Unsupported, Abandoned };

void wakeFromLockWait(int) {}

// A timer that interrupts this thread's blocking calls every 50 ms with a
// signal of its own, handled and drained, so a wait in the kernel can end.
class WakeTimer {
public:
    WakeTimer()
    {
        struct sigaction wake {};
        wake.sa_handler = wakeFromLockWait; // no SA_RESTART: the wait returns EINTR
        sigemptyset(&wake.sa_mask);
        if (::sigaction(signal(), &wake, &m_previous) != 0)
            return;
        m_handled = true;
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        m_armed = true;
        itimerspec every{{0, 50'000'000}, {0, 50'000'000}};
        ::timer_settime(m_timer, 0, &every, nullptr);
    }
    ~WakeTimer()
    {
        if (m_armed)
            ::timer_delete(m_timer);
        if (!m_handled)
            return;
        // A tick may still be queued; taken here, it cannot reach the old action.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal());
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &set, &old);
        const timespec now{0, 0};
        while (::sigtimedwait(&set, nullptr, &now) > 0) {
        }
        ::sigaction(signal(), &m_previous, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    WakeTimer(const WakeTimer &) = delete;
    WakeTimer &operator=(const WakeTimer &) = delete;
    bool armed() const { return m_armed; }

private:
    static int signal() { return SIGRTMIN; }
    struct sigaction m_previous {};
    timer_t m_timer {};
    bool m_handled = false;
    bool m_armed = false;
};

// Other instances of the program take the same lock, so the end found under
// it is where this entry goes, and taking back a torn entry can never cut into
// someone else's. Their saves hold it for milliseconds; a program that holds
// it longer is not waited for. The wait is the kernel's, in line with the
// other waiters, so one instance saving without pause cannot starve another.
Lock lockWithin(int fd, Clock::duration limit)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Held; // the usual case: nobody else is saving
    if (errno != EWOULDBLOCK && errno != EINTR)
        return Lock::Unsupported;
    const auto deadline = Clock::now() + limit;
    const WakeTimer timer;
    for (;;) {
        if (::flock(fd, timer.armed() ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
            return Lock::Held;
        if (errno != EINTR && errno != EWOULDBLOCK)
            return Lock::Unsupported;
        if (SignalsDuringSave::endingAsked())
            return Lock::Abandoned;
        if (Clock::now() >= deadline)
            return Lock::Busy;
        if (!timer.armed()) // no timer to be had: look again now and then
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---- the pending mark

// A save under way, kept on the file itself while its entry is written. The
// kernel copies a write into the file a page at a time and a SIGKILL can stop
// it between pages, leaving part of an entry that no code of ours survives to
// take back. So the mark says where the entry begins and how long it is, and
// for each page boundary inside it how much of the entry lies before that
// boundary and the digest of those bytes (the first 128 bits of SHA-256, in
// hex):  "<start> <length>", then " <part>:<digest>" per boundary.
// The next save cuts the file back to the start only when the file ends at
// one of those boundaries and the bytes past the start have that digest: the
// very beginning of the entry that the interrupted save was writing. Any other
// mark (a backup copied over the file, a note appended by hand, a mark that
// someone else made) is dropped and nothing is cut. A mark this short stays
// inside the file's inode, so writing it costs the save no more than before.
// Filesystems without user attributes save as before, unmarked.
constexpr const char *kPendingAttribute = "user.sapienta.pending";
constexpr std::size_t kMarkLimit = 64 * 1024; // the most an attribute holds on Linux
constexpr std::size_t kDigestBytes = 16;

using Digest = std::array<std::uint8_t, kDigestBytes>;

Digest digestOf(std::string_view bytes)
{
    const auto full = sha256(bytes);
    Digest d{};
    std::copy_n(full.begin(), d.size(), d.begin());
    return d;
}

struct TearPoint {
    off_t part = 0; // bytes of the entry before a page boundary
    Digest digest{};
};

struct PendingSave {
    off_t start = 0;
    std::vector<TearPoint> tears;
};

// Decimal digits as this program writes them: no sign, no blanks, no leading
// zeros, no more than off_t holds.
std::optional<off_t> parseNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    off_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<Digest> parseDigest(std::string_view hex)
{
    if (hex.size() != 2 * kDigestBytes)
        return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int nibble = 0;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else
            return std::nullopt;
        d[i / 2] = static_cast<std::uint8_t>(d[i / 2] << 4 | nibble);
    }
    return d;
}

// The mark exactly as this program writes it, or nothing.
std::optional<PendingSave> parseMark(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const auto blank = text.find(' ', at);
        fields.push_back(text.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
        if (blank == std::string_view::npos)
            break;
        at = blank + 1;
    }
    if (fields.size() < 2)
        return std::nullopt;
    const auto start = parseNumber(fields[0]);
    const auto length = parseNumber(fields[1]);
    if (!start || !length || *length == 0)
        return std::nullopt;
    PendingSave pending{*start, {}};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const auto colon = fields[i].find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto part = parseNumber(fields[i].substr(0, colon));
        const auto digest = parseDigest(fields[i].substr(colon + 1));
        const off_t previous = pending.tears.empty() ? 0 : pending.tears.back().part;
        if (!part || !digest || *part <= previous || *part >= *length)
            return std::nullopt;
        pending.tears.push_back({*part, *digest});
    }
    return pending;
}

std::string pendingMark(off_t start, std::string_view entry)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string mark = std::to_string(start) + ' ' + std::to_string(entry.size());
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const off_t page = pageSize > 0 ? static_cast<off_t>(pageSize) : 4096;
    const off_t end = start + static_cast<off_t>(entry.size());
    for (off_t boundary = (start / page + 1) * page; boundary < end; boundary += page) {
        const off_t part = boundary - start;
        mark += ' ';
        mark += std::to_string(part);
        mark += ':';
        for (const std::uint8_t byte : digestOf(entry.substr(0, static_cast<std::size_t>(part)))) {
            mark += kHex[byte >> 4];
            mark += kHex[byte & 15];
        }
    }
    return mark;
}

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

// True if the file ends at one of the mark's page boundaries with the bytes
// the mark names there.
bool endsTornAsMarked(int fd, const struct stat &st, const PendingSave &pending)
{
    const off_t part = st.st_size - pending.start;
    const auto tear = std::find_if(pending.tears.begin(), pending.tears.end(),
                                   [part](const TearPoint &t) { return t.part == part; });
    if (pending.start < 0 || part <= 0 || tear == pending.tears.end())
        return false;
    // The file was opened for writing only; it is read through the same
    // open file, never by its name, which may by now name another.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (reader < 0)
        return false;
    struct stat same {};
    std::string tail(static_cast<std::size_t>(part), '\0');
    const bool ok = ::fstat(reader, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino
                    && readAt(reader, pending.start, tail) && digestOf(tail) == tear->digest;
    ::close(reader);
    return ok;
}

void clearPending(int fd)
{
    ::fremovexattr(fd, kPendingAttribute);
}

// Cuts away what an interrupted save of ours left behind, and only that. Runs
// under the lock.
void repairInterruptedSave(int fd)
{
    const ssize_t size = ::fgetxattr(fd, kPendingAttribute, nullptr, 0);
    if (size < 0)
        return; // no mark, the usual case
    std::string value(std::min(static_cast<std::size_t>(size), kMarkLimit), '\0');
    const ssize_t n = ::fgetxattr(fd, kPendingAttribute, value.data(), value.size());
    struct stat st {};
    if (n >= 0 && ::fstat(fd, &st) == 0) {
        value.resize(static_cast<std::size_t>(n));
        const auto pending = parseMark(value);
        if (pending && endsTornAsMarked(fd, st, *pending)) {
            if (::ftruncate(fd, pending->start) != 0)
                return; // keep the mark: the next save tries again
            ::fsync(fd);
        }
    }
    clearPending(fd);
}

bool markPending(int fd, off_t before, std::string_view entry)
{
    if (entry.empty())
        return false;
    const std::string value = pendingMark(before, entry);
    return ::fsetxattr(fd, kPendingAttribute, value.data(), value.size(), 0) == 0;
}

// ---- writing

// Writes the whole entry. A pipe or device that takes no more bytes for a
// while is given up on rather than waited for.
Failure writeEntry(int fd, const struct stat &st, std::string_view entry, std::size_t &written,
                   Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (written < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + written, entry.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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

    struct stat st {};
    Failure failure;
    const int fd = openSaveFile(m_path, st, failure);
    if (fd < 0)
        return failed(m_path, failure);

    const Lock lock = lockWithin(fd, kSaveWaitLimit);
    if (lock == Lock::Busy || lock == Lock::Abandoned) {
        ::close(fd);
        return failed(m_path, {EWOULDBLOCK, lock == Lock::Busy ? "another program is using the file"
                                                              : "the program was asked to end"});
    }
    const bool locked = lock == Lock::Held;
    const bool regular = S_ISREG(st.st_mode);
    if (locked && regular)
        repairInterruptedSave(fd);

    // One open with O_APPEND and the whole entry composed before it is written:
    // every write lands at the end, so a failed save leaves the file as it was
    // and two programs saving at once never interleave their entries.
    const off_t sizeBefore = regular ? ::lseek(fd, 0, SEEK_END) : -1;
    const bool marked = locked && sizeBefore >= 0 && markPending(fd, sizeBefore, entry);
    if (m_holdWhileMarked)
        m_holdWhileMarked();
    std::size_t written = 0;
    failure = writeEntry(fd, st, entry, written, kSaveWaitLimit);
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
    if (::close(fd) != 0 && failure.error == 0)
        failure.error = errno;
    if (failure.error != 0)
        return failed(m_path, failure);
    return {true, m_path, folderOf(m_path), {}};
}

} // namespace sapienta
