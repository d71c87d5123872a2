// The program as built, with one difference for the tests: each save, once
// its entry is marked on the file and before the entry is written, waits
// until a byte comes through the named pipe that SAPIENTA_HOLD_FIFO names.
// A test can so deliver a signal in the middle of a save and then let the
// save go on. The program itself reads no environment.
#include "core/random.h"
#include "widgets/mainwindow.h"
#include "savefile/savedpassagesfile.h"

#include <QApplication>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void holdUntilReleased()
{
    const char *fifo = std::getenv("SAPIENTA_HOLD_FIFO");
    if (fifo == nullptr)
        return;
    int fd = -1;
    while ((fd = ::open(fifo, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0)
        return;
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

int main(int argc, char *argv[])
{
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Sapienta"));

    sapienta::Pcg32Random random;
    sapienta::SavedPassagesFile savedPassages;
    savedPassages.setHoldWhileMarked(holdUntilReleased);
    sapienta::MainWindow window(random, savedPassages);
    if (window.exitCode() != 0)
        return window.exitCode();
    window.show();
    const int status = QApplication::exec();
    return window.exitCode() != 0 ? window.exitCode() : status;
}
