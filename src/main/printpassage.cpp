#include "main/printpassage.h"

#include "app/firstdraw.h"
#include "app/terminaltext.h"
#include "core/random.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sapienta {

namespace {

int cannotWrite(int error)
{
    std::fprintf(stderr, "sapienta: cannot write the passage to standard output: %s\n", std::strerror(error));
    std::fflush(stderr);
    return 1;
}

// The terminal's columns, or 0 when it does not say.
int terminalColumns(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

} // namespace

int printPassage()
{
    // A reader that went away is an error to report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");

    TerminalOutput output;
    output.utf8 = isUtf8Codeset(nl_langinfo(CODESET));
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    output.width = terminalWrapWidth(terminal, terminal ? terminalColumns(STDOUT_FILENO) : 0);

    Pcg32Random random;
    const std::string text = terminalText(firstDrawnPassage(random), output);

    // write(2) itself, not stdio: every failure is seen where it happens.
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return cannotWrite(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only when the file is closed.
    if (close(STDOUT_FILENO) != 0 && errno != EINTR)
        return cannotWrite(errno);
    return 0;
}

} // namespace sapienta
