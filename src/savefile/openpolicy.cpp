#include "savefile/openpolicy.h"

#include "savefile/signalguard.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sapienta {

namespace {

// Never blocks: a named pipe with no reader fails at once instead of waiting
// for one, a device that would wait for its other end does not wait.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
// Finds the file without opening it for anything: no pipe or device wakes.
constexpr int kLookFlags = O_PATH | O_CLOEXEC | O_NOFOLLOW;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// As the kernel: a chain of more links than this is a loop.
constexpr int kMostLinks = 40;
// How often a name may turn into something else between an open and the
// look at it before the save gives up on it.
constexpr int kMostChanges = 8;

enum class Purpose { Append, Look };

// One name on the way, and the text that spelled it up to there.
struct Step {
    std::string name;
    std::string spelled;
};

// Puts the names of `text` in front of what is still to walk, in order.
void walkFirst(std::deque<Step> &todo, const std::string &text)
{
    std::vector<Step> steps;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t slash = text.find('/', at);
        if (slash == std::string::npos)
            slash = text.size();
        if (slash > at)
            steps.push_back({text.substr(at, slash - at), text.substr(0, slash)});
        at = slash + 1;
    }
    // "dir/" or "/" names a folder: the file is the folder itself.
    if (steps.empty() || text.back() == '/')
        steps.push_back({".", text});
    todo.insert(todo.begin(), steps.begin(), steps.end());
}

// Why a link in `folder` may not be followed, or nothing.
std::optional<std::string> linkRefusal(const struct stat &folder, const struct stat &link, const std::string &spelled)
{
    if ((folder.st_mode & S_IWOTH) == 0)
        return std::nullopt; // only the folder's owner and group can put names here
    // Without the sticky bit anyone may rename or remove any name there, so
    // even a link of the user's own could be swapped between look and open.
    if ((folder.st_mode & S_ISVTX) == 0)
        return spelled + " is a symbolic link in a folder where everyone can replace it";
    if (link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
        return spelled + " is a symbolic link that another user made in a folder everyone can write to";
    return std::nullopt;
}

// Why a pipe or file that `opened` is in `folder` may not be written to, or
// nothing.
std::optional<std::string> plantedRefusal(const struct stat &folder, const struct stat &opened,
                                          const std::string &spelled)
{
    const bool fifo = S_ISFIFO(opened.st_mode);
    if (!fifo && !S_ISREG(opened.st_mode))
        return std::nullopt;
    if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & (S_IWOTH | S_IWGRP)) == 0)
        return std::nullopt;
    if (opened.st_uid == ::geteuid() || opened.st_uid == folder.st_uid)
        return std::nullopt;
    return spelled + (fifo ? " is a named pipe" : " is a file")
           + " that another user made in a folder others can write to";
}

enum class Followed { Yes, Changed, Refused };

Followed follow(UniqueFd &dir, const Step &step, const struct stat &link, std::deque<Step> &todo, int &links,
                Failure &failure)
{
    struct stat folder {};
    if (::fstat(dir.get(), &folder) != 0) {
        failure.error = errno;
        return Followed::Refused;
    }
    if (++links > kMostLinks) {
        failure.error = ELOOP;
        return Followed::Refused;
    }
    if (auto refusal = linkRefusal(folder, link, step.spelled)) {
        failure.reason = std::move(*refusal);
        return Followed::Refused;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir.get(), step.name.c_str(), target.data(), target.size());
    if (n < 0 && (errno == EINVAL || errno == ENOENT))
        return Followed::Changed; // no longer a link
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        failure.error = n < 0 ? errno : ENAMETOOLONG;
        return Followed::Refused;
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) {
        failure.error = ENOENT;
        return Followed::Refused;
    }
    if (target.front() == '/') {
        dir.reset(::open("/", kFolderFlags));
        if (!dir) {
            failure.error = errno;
            return Followed::Refused;
        }
    }
    walkFirst(todo, target);
    return Followed::Yes;
}

// The file behind `path`, name by name, each link by the rule.
OpenedFile walk(const std::string &path, Purpose purpose, Failure &failure, SaveClock::time_point deadline,
                const std::function<void()> &afterFailedOpen)
{
    OpenedFile out;
    if (path.empty()) {
        failure.error = ENOENT;
        return out;
    }
    UniqueFd dir(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        failure.error = errno;
        return out;
    }
    std::deque<Step> todo;
    walkFirst(todo, path);
    int links = 0;
    int changes = 0;
    while (!todo.empty()) {
        Step step = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        if (!last && step.name == ".")
            continue;
        const char *name = step.name.c_str();
        const int flags = !last ? kFolderFlags : purpose == Purpose::Append ? kAppendFlags : kLookFlags;
        UniqueFd fd(::openat(dir.get(), name, flags, 0666));
        struct stat what {};
        if (fd) {
            if (::fstat(fd.get(), &what) != 0) {
                failure.error = errno;
                return out;
            }
            if (!S_ISLNK(what.st_mode)) { // O_PATH opens a link itself
                if (!last) {
                    dir = std::move(fd);
                    continue;
                }
                struct stat folder {};
                if (purpose == Purpose::Append) {
                    if (::fstat(dir.get(), &folder) != 0) {
                        failure.error = errno;
                        return out;
                    }
                    if (auto refusal = plantedRefusal(folder, what, step.spelled)) {
                        failure.reason = std::move(*refusal);
                        return out;
                    }
                }
                out.fd = std::move(fd);
                out.st = what;
                out.folder = std::move(dir);
                out.name = std::move(step.name);
                out.spelled = std::move(step.spelled);
                return out;
            }
        } else {
            const int error = errno;
            if (last && purpose == Purpose::Append && error == EWOULDBLOCK) {
                // Another program holds a lease on the file: the open has
                // asked it to give the lease back, and the next one after
                // it has will go through.
                if (SignalsDuringSave::endingAsked()) {
                    failure.reason = "the program was asked to end";
                    return out;
                }
                if (SaveClock::now() >= deadline) {
                    failure.reason = "another program holds the file";
                    return out;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                todo.push_front(std::move(step));
                continue;
            }
            if (last && afterFailedOpen)
                afterFailedOpen();
            if (::fstatat(dir.get(), name, &what, AT_SYMLINK_NOFOLLOW) != 0) {
                // A link or a pipe when it was opened, gone now: look again.
                const bool wasThere = error == ELOOP || error == ENXIO || error == ENOTDIR;
                if (wasThere && errno == ENOENT && ++changes <= kMostChanges) {
                    todo.push_front(std::move(step));
                    continue;
                }
                failure.error = error;
                return out;
            }
            if (!S_ISLNK(what.st_mode)) {
                // Opening without blocking fails with ENXIO on both of these.
                if (error == ENXIO && S_ISFIFO(what.st_mode)) {
                    failure.reason = step.spelled + " is a named pipe that no program is reading";
                    return out;
                }
                if (error == ENXIO && S_ISSOCK(what.st_mode)) {
                    failure.reason = step.spelled + " is a socket, which takes no file's bytes";
                    return out;
                }
                // ELOOP names a link, ENOTDIR a name on the way that is no
                // folder, ENXIO a pipe, socket or absent device: if the name
                // is none of these now, it changed between the open and the
                // look at it. The reason it gave then is not what is there.
                const bool changed = (error == ELOOP) || (error == ENOTDIR && !last && S_ISDIR(what.st_mode))
                                     || (error == ENXIO && !S_ISCHR(what.st_mode) && !S_ISBLK(what.st_mode));
                if (!changed) {
                    failure.error = error;
                    return out;
                }
                if (++changes > kMostChanges) {
                    failure.reason = step.spelled + " kept changing while the save opened it";
                    return out;
                }
                todo.push_front(std::move(step));
                continue;
            }
        }
        // A symbolic link: to a folder on the way, or to the file.
        switch (follow(dir, step, what, todo, links, failure)) {
        case Followed::Yes:
            break;
        case Followed::Changed:
            if (++changes > kMostChanges) {
                failure.reason = step.spelled + " kept changing while the save opened it";
                return out;
            }
            todo.push_front(std::move(step));
            break;
        case Followed::Refused:
            return out;
        }
    }
    failure.error = ENOENT;
    return out;
}

} // namespace

OpenedFile openSaveFile(const std::string &path, Failure &failure, SaveClock::time_point deadline,
                        const std::function<void()> &afterFailedOpen)
{
    OpenedFile file = walk(path, Purpose::Append, failure, deadline, afterFailedOpen);
    if (!file.fd)
        return file;
    const mode_t mode = file.st.st_mode;
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode))
        return file; // a file, a read pipe, or a device such as /dev/null
    failure.reason = S_ISBLK(mode) ? file.spelled + " is a disk device: a save would write over what it holds"
                                   : file.spelled + " is not a file";
    return {};
}

bool stillNamedBy(const std::string &path, const OpenedFile &file)
{
    struct stat now {};
    if (::fstat(file.fd.get(), &now) != 0 || now.st_nlink == 0)
        return false;
    Failure ignored;
    const OpenedFile named = walk(path, Purpose::Look, ignored, SaveClock::now(), {});
    return named.fd && named.st.st_dev == now.st_dev && named.st.st_ino == now.st_ino;
}

UniqueFd openForReading(const OpenedFile &file)
{
    constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    const auto same = [&file](const UniqueFd &fd) {
        struct stat st {};
        return fd && ::fstat(fd.get(), &st) == 0 && st.st_dev == file.st.st_dev && st.st_ino == file.st.st_ino;
    };
    UniqueFd byName(::openat(file.folder.get(), file.name.c_str(), kReadFlags));
    if (same(byName))
        return byName;
    // The open file itself, where the name now leads elsewhere or may not be read.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
    UniqueFd byProc(::open(self.c_str(), kReadFlags & ~O_NOFOLLOW));
    if (same(byProc))
        return byProc;
    return {};
}

} // namespace sapienta
