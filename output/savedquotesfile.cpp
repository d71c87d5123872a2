#include "savedquotesfile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace sapienta {

std::string EncodeSavedEntry(std::u16string_view labelText)
{
    std::string bytes;
    bytes.reserve(labelText.size() + 6);
    bytes += "\r\n";
    for (const char16_t c : labelText) {
        // Latin-1 is the same in Windows-1252 but for 0x80..0x9F, where 1252 has
        // printable characters and Unicode has C1 controls. The catalogue holds
        // only ASCII and U+00A0; anything 1252 could not hold is written as "?"
        // so a save never fails on a character.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            bytes += static_cast<char>(c);
        else
            bytes += '?';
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

} // namespace

SavedQuotesFile::SavedQuotesFile(std::string path) : m_path(std::move(path)) {}

SaveResult SavedQuotesFile::append(std::string_view entry)
{
    // One open with O_APPEND and one write of the whole entry: the kernel places
    // it at the end atomically, so a failed save leaves the file as it was and
    // two programs saving at once never interleave their entries.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(m_path, errno);

    // Other instances of the program take the same lock, so the end found here
    // is where this entry goes, and taking back a torn entry below can never
    // cut into someone else's.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }

    const off_t sizeBefore = ::lseek(fd, 0, SEEK_END);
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
        written += static_cast<std::size_t>(n);
    }
    // The beep that follows means "saved": the bytes must be on disk first.
    // fsync fails with EINVAL on files that cannot be synced (pipes, /dev/null);
    // those have nothing to lose, so only real errors count.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (error != 0 && written > 0 && sizeBefore >= 0) {
        // A short write left part of an entry behind: take it back so the file
        // holds whole entries only.
        if (::ftruncate(fd, sizeBefore) != 0) {
            // Nothing more can be done; the reason reported is the write's.
        }
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failure(m_path, error);
    return {true, m_path, folderOf(m_path), {}};
}

} // namespace sapienta
