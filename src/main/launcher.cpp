// The program users run. It links no toolkit: a bare --print, what a shell's
// start-up file calls, is answered here in a few milliseconds; every other
// command line goes to the window's program (main.cpp), which is exec'd in
// this same process with the same arguments (argv[0] too: the window's class
// and the process list show what the user typed) and the same environment.
// So the pid a launcher or a desktop waits on is the window's.
#include "main/printpassage.h"

#include "config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// The window's program, where the install put it relative to this
// program's folder (any prefix), or empty when /proc cannot say where this
// program is. /proc/self/exe names the file itself, symbolic links followed,
// so a leading ".." is the real parent: /usr/libexec/..., as a message names
// it, not /usr/bin/../libexec/... (std::filesystem would do the same at the
// cost of its code in this small program).
std::string windowProgram()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(length));
    // The folder: what stands before the last slash ("" for the root).
    const auto toParent = [&path] { path.erase(std::min(path.rfind('/'), path.size())); };
    toParent();
    std::string_view relative = SAPIENTA_WINDOW_FROM_BINDIR;
    while (relative.starts_with("../") || relative == "..") {
        toParent();
        relative.remove_prefix(std::min<std::size_t>(3, relative.size()));
    }
    path += '/';
    path += relative;
    if (!relative.empty())
        path += '/';
    return path + SAPIENTA_WINDOW_PROGRAM_NAME;
}

int cannotStart(const std::string &program, int error)
{
    std::fprintf(stderr, "sapienta: cannot start the window's program %s: %s\n",
                 program.empty() ? "(/proc/self/exe is not readable)" : program.c_str(), std::strerror(error));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--print") == 0)
        return sapienta::printPassage();

    // Anything else, --print's other spellings and every mistake included,
    // is read by the window's program with the toolkit's parser.
    const std::string program = windowProgram();
    if (program.empty())
        return cannotStart(program, errno);
    execv(program.c_str(), argv);
    return cannotStart(program, errno);
}
