#pragma once
// The command line, read before any display is opened: the program's own
// options (--help, --help-all, --version) are answered here, --print goes on
// to main() (it needs no display and takes no Qt option), Qt's own options
// (-platform, -style, -reverse, ...) go on to QApplication, and anything else
// ends the program with one line on stderr.

#include <string>
#include <vector>

namespace sapienta {

class CommandLine {
public:
    CommandLine(int argc, const char *const argv[]);
    // Qt's argv points into the object.
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    // False when the program is done: it printed help, the version, or an error.
    bool runs() const { return m_runs; }
    // The exit status when it does not run.
    int exitStatus() const { return m_exitStatus; }
    // --print: one passage to standard output instead of the window.
    bool printsPassage() const { return m_printsPassage; }

    // The program name and Qt's own options, for QApplication, which keeps
    // a reference to both for its lifetime.
    int &qtArgc() { return m_qtArgc; }
    char **qtArgv() { return m_qtArgv.data(); }

    // What -platform and -display named, if given.
    const std::string &platform() const { return m_platform; }
    const std::string &display() const { return m_display; }

private:
    bool m_runs = true;
    int m_exitStatus = 0;
    bool m_printsPassage = false;
    std::vector<std::string> m_qtArguments;
    std::vector<char *> m_qtArgv;
    int m_qtArgc = 0;
    std::string m_platform;
    std::string m_display;
};

// Once the application object is made: where QT_SCALE_FACTOR leaves the
// screen too small for even the smallest window, what to say; else empty.
// (A factor that is no number, or below the smallest window scale, already
// ends the program in CommandLine.)
std::string scaleFactorTooLarge();

} // namespace sapienta
