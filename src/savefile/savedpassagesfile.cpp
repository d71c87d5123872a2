#include "savefile/savedpassagesfile.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

std::string folderOf(const std::string &path)
{
    std::string dir = ".";
    if (const auto slash = path.rfind('/'); slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    if (!dir.empty() && dir.front() == '/')
        return dir;
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return dir;
    std::string cwd(buf);
    return dir == "." ? cwd : cwd + "/" + dir;
}

SaveResult failure(const std::string &path, int error)
{
    return {false, path, folderOf(path), std::strerror(error)};
}

// Past the file-size limit the kernel sends SIGXFSZ, which ends the program by
// default, after a short write has already left part of the entry behind.
// Ignored while a save runs, the write fails with EFBIG instead and the save
// is reported and taken back like any other failed write.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_saved = ::sigaction(SIGXFSZ, &ignore, &m_previous) == 0;
    }
    ~IgnoreFileSizeSignal()
    {
        if (m_saved)
            ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal &) = delete;
    IgnoreFileSizeSignal &operator=(const IgnoreFileSizeSignal &) = delete;

private:
    struct sigaction m_previous {};
    bool m_saved = false;
};

// A save under way, as "<size before> <size after>", kept on the file itself
// while its entry is written. The kernel copies a write into the file a page
// at a time and a SIGKILL can stop it between pages, leaving part of an entry
// that no code of ours survives to take back. The next save finds the mark,
// and if the file did not reach the size it names, cuts it back to where the
// interrupted entry began: the torn entry never stays. Filesystems without
// user attributes save as before, unmarked.
constexpr const char *kPendingAttribute = "user.sapienta.pending";

void markPending(int fd, off_t before, std::size_t length, bool &marked)
{
    const std::string value = std::to_string(before) + ' ' + std::to_string(before + static_cast<off_t>(length));
    marked = ::fsetxattr(fd, kPendingAttribute, value.data(), value.size(), 0) == 0;
}

void clearPending(int fd)
{
    ::fremovexattr(fd, kPendingAttribute);
}

// Cuts away what an interrupted save left behind. Runs under the lock.
void repairInterruptedSave(int fd)
{
    char value[64] = {};
    const ssize_t n = ::fgetxattr(fd, kPendingAttribute, value, sizeof value - 1);
    if (n <= 0)
        return;
    long long before = -1, after = -1;
    struct stat st {};
    if (std::sscanf(value, "%lld %lld", &before, &after) == 2 && ::fstat(fd, &st) == 0 && before >= 0
        && st.st_size > before && st.st_size < after) {
        if (::ftruncate(fd, static_cast<off_t>(before)) != 0)
            return; // keep the mark: the next save tries again
        ::fsync(fd);
    }
    clearPending(fd);
}

} // namespace

SavedPassagesFile::SavedPassagesFile(std::string path) : m_path(std::move(path)) {}

SaveResult SavedPassagesFile::append(std::string_view entry)
{
    const IgnoreFileSizeSignal keepRunning;

    // One open with O_APPEND and the whole entry composed before it is written:
    // every write lands at the end, so a failed save leaves the file as it was
    // and two programs saving at once never interleave their entries.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(m_path, errno);

    // Other instances of the program take the same lock, so the end found here
    // is where this entry goes, and taking back a torn entry below can never
    // cut into someone else's.
    int lockResult = 0;
    while ((lockResult = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const bool locked = lockResult == 0;
    if (locked)
        repairInterruptedSave(fd);

    const off_t sizeBefore = ::lseek(fd, 0, SEEK_END);
    bool marked = false;
    if (locked && sizeBefore >= 0)
        markPending(fd, sizeBefore, entry.size(), marked);
    std::size_t written = 0;
    int error = 0;
    while (written < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + written, entry.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0) { // no progress and no reason: do not spin
            error = EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The beep that follows means "saved": the bytes must be on disk first.
    // fsync fails with EINVAL on files that cannot be synced (pipes, /dev/null);
    // those have nothing to lose, so only real errors count.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (error != 0 && written > 0 && sizeBefore >= 0 && locked) {
        // A short write left part of an entry behind: take it back so the file
        // holds whole entries only. Without the lock another program's entry
        // may already follow ours, and cutting would lose it.
        if (::ftruncate(fd, sizeBefore) != 0) {
            // Nothing more can be done; the reason reported is the write's.
        }
    }
    if (marked)
        clearPending(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failure(m_path, error);
    return {true, m_path, folderOf(m_path), {}};
}

} // namespace sapienta
