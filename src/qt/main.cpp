/*
 * Starts the program: the command line is settled first, then the display is opened, then the
 * window is built and the event loop runs until it ends.
 */
#include "qt/commandline.h"
#include "qt/displayconnection.h"
#include "qt/mainwindow.h"
#include "qt/programicon.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Read before any display is opened: --help and --version need none.
    sapienta::CommandLine commandLine(argc, argv);
    if (!commandLine.runs())
        return commandLine.exitStatus();

    // No display: one line and exit status 1, not Qt's abort().
    sapienta::DisplayConnectionGuard guard(commandLine.platform(), commandLine.display());
    // Keeps references into commandLine, which is declared earlier and so outlives it.
    QApplication app(commandLine.qtArgc(), commandLine.qtArgv());
    guard.release();
    QApplication::setApplicationName(QStringLiteral("Sapienta"));
    QApplication::setApplicationVersion(QStringLiteral(SAPIENTA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(SAPIENTA_APP_ID));

    // Declared before the window, so both are destroyed after it.
    sapienta::Pcg32Random random;
    sapienta::SavedPassagesFile savedQuotes;
    sapienta::MainWindow window(random, savedQuotes);
    if (window.exitCode() != 0)
        return window.exitCode();
    window.show();
    // Needs the native window handle, which exists once the window is shown.
    sapienta::addIconSizesOnceShown(window);
    const int status = QApplication::exec();
    // A run-time error's code wins over the loop's status.
    return window.exitCode() != 0 ? window.exitCode() : status;
}
