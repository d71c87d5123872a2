#include "qt/mainwindow.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // The program takes no command line: only the program name reaches Qt.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Sapienta"));
    QApplication::setDesktopFileName(QStringLiteral(SAPIENTA_APP_ID));

    sapienta::Pcg32Random random;
    sapienta::SavedPassagesFile savedPassages;
    sapienta::MainWindow window(random, savedPassages);
    int status = window.exitCode();
    if (status == 0) {
        window.show();
        status = QApplication::exec();
        if (window.exitCode() != 0)
            status = window.exitCode();
    }
    // Every save was on the disk before its beep, so nothing is left to do.
    // The toolkit's teardown is skipped: on Wayland it can wait for ever on
    // its own event thread (the window gone, the process still there).
    std::fflush(nullptr);
    _exit(status);
}
