#include "qt/mainwindow.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"

#include <QApplication>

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
    if (window.exitCode() != 0)
        return window.exitCode();
    window.show();
    const int status = QApplication::exec();
    return window.exitCode() != 0 ? window.exitCode() : status;
}
