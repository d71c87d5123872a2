// The window's program (libexec/sapienta/sapienta): what bin/sapienta
// (launcher.cpp) becomes, by exec, for every command line but a bare --print,
// with the arguments and environment the user gave. Run by itself it behaves
// the same, --print included.
#include "main/commandline.h"
#include "main/printpassage.h"
#include "desktop/x11/clipboardhandoff.h"
#include "desktop/displayconnection.h"
#include "widgets/mainwindow.h"
#include "widgets/overflowicon.h"
#include "widgets/programicon.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"
#include "config.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Read before any display is opened: --help and --version need none.
    sapienta::CommandLine commandLine(argc, argv);
    if (!commandLine.runs())
        return commandLine.exitStatus();
    // No display and no toolkit platform: a passage for a terminal or a pipe.
    if (commandLine.printsPassage())
        return sapienta::printPassage();

    // Qt's Wayland client starts EGL and a GPU driver (Mesa's software one
    // where there is no GPU) for the first window, though the window paints
    // with the CPU into shared memory. Qt 6.4 needs it only to draw a title
    // bar, and the window draws its own where the compositor draws none.
    // A user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");

    // No display: one line and exit status 1, not Qt's abort().
    sapienta::DisplayConnectionGuard guard(commandLine.platform(), commandLine.display());
    QApplication app(commandLine.qtArgc(), commandLine.qtArgv());
    guard.connected();
    // A scale factor that leaves the screen too small for any window.
    if (const std::string tooLarge = sapienta::scaleFactorTooLarge(); !tooLarge.empty()) {
        std::fprintf(stderr, "sapienta: %s\n", tooLarge.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    QApplication::setApplicationName(QStringLiteral("Sapienta"));
    QApplication::setApplicationVersion(QStringLiteral(SAPIENTA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(SAPIENTA_APP_ID));
    sapienta::wrapApplicationStyle();

    sapienta::Pcg32Random random;
    sapienta::SavedPassagesFile savedPassages;
    sapienta::MainWindow window(random, savedPassages);
    int status = window.exitCode();
    if (status == 0) {
        sapienta::showWithIcons(window);
        status = QApplication::exec();
        if (window.exitCode() != 0)
            status = window.exitCode();
        sapienta::handOverLastRequests();
        // A copied passage stays on the clipboard where a manager keeps it.
        sapienta::handClipboardToManager(commandLine.display());
    }
    // Every save was on the disk before its beep; only a bell may still be
    // playing. The toolkit's teardown is skipped: on Wayland it can wait for
    // ever on its own event thread (the window gone, the process still there).
    window.finishSounds();
    std::fflush(nullptr);
    _exit(status);
}
