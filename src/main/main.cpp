#include "main/commandline.h"
#include "desktop/displayconnection.h"
#include "widgets/mainwindow.h"
#include "widgets/programicon.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"
#include "config.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Read before any display is opened: --help and --version need none.
    sapienta::CommandLine commandLine(argc, argv);
    if (!commandLine.runs())
        return commandLine.exitStatus();

    // No display: one line and exit status 1, not Qt's abort().
    sapienta::DisplayConnectionGuard guard(commandLine.platform(), commandLine.display());
    QApplication app(commandLine.qtArgc(), commandLine.qtArgv());
    guard.release();
    QApplication::setApplicationName(QStringLiteral("Sapienta"));
    QApplication::setApplicationVersion(QStringLiteral(SAPIENTA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(SAPIENTA_APP_ID));

    sapienta::Pcg32Random random;
    sapienta::SavedPassagesFile savedPassages;
    sapienta::MainWindow window(random, savedPassages);
    int status = window.exitCode();
    if (status == 0) {
        window.show();
        sapienta::addIconSizesOnceShown(window);
        status = QApplication::exec();
        if (window.exitCode() != 0)
            status = window.exitCode();
        // One more turn hands the window system what hiding the window asked
        // for (Wayland requests go out on the event loop's turns), so the
        // window is closed by the program, not dropped with its connection.
        QCoreApplication::processEvents();
    }
    // Every save was on the disk before its beep; only a bell may still be
    // playing. The toolkit's teardown is skipped: on Wayland it can wait for
    // ever on its own event thread (the window gone, the process still there).
    window.finishSounds();
    std::fflush(nullptr);
    _exit(status);
}
