#include "savefile/failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace sapienta {

namespace {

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

} // namespace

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

SaveResult failedSave(const std::string &path, const Failure &failure)
{
    return {false, path, folderOf(path), failure.reason.empty() ? std::strerror(failure.error) : failure.reason};
}

SaveResult savedTo(const std::string &path)
{
    return {true, path, folderOf(path), {}};
}

} // namespace sapienta
