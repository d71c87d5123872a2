#include "main/commandline.h"
#include "desktop/clipboardhandoff.h"
#include "desktop/displayconnection.h"
#include "widgets/mainwindow.h"
#include "widgets/overflowicon.h"
#include "widgets/programicon.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"
#include "config.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QtMessageHandler g_nextHandler = nullptr;

// Qt says, twice, that it found no GPU buffer integration by that name: what
// was asked for (see main), so not said. Every other message goes on.
void withoutBufferIntegrationNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category != nullptr && std::strcmp(context.category, "qt.qpa.wayland") == 0
        && (message.startsWith(QLatin1String("Failed to load client buffer integration"))
            || message.startsWith(QLatin1String("Available client buffer integrations"))))
        return;
    if (g_nextHandler != nullptr)
        g_nextHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before any display is opened: --help and --version need none.
    sapienta::CommandLine commandLine(argc, argv);
    if (!commandLine.runs())
        return commandLine.exitStatus();

    // The window paints with the CPU into shared memory; nothing in it draws
    // with OpenGL. Qt's Wayland client would still start EGL and the GPU
    // driver for the first window (with Mesa's software one, LLVM too):
    // some 55 MiB resident and start-up time for nothing. A user's own choice
    // of the variable stands.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) {
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        g_nextHandler = qInstallMessageHandler(withoutBufferIntegrationNotice);
    }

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
        // Under Wayland the title bar that Qt draws shows the icon, and only
        // the size it paints is decoded: all sizes from the start. Set after
        // the first frame, the change repainted the menu bar into a second
        // window-sized buffer while the compositor still held the first.
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        if (wayland)
            window.setWindowIcon(sapienta::programIcon());
        window.show();
        if (!wayland)
            sapienta::addIconSizesOnceShown(window);
        status = QApplication::exec();
        if (window.exitCode() != 0)
            status = window.exitCode();
        // One more turn hands the window system what hiding the window asked
        // for, so the window is closed by the program, not dropped with its
        // connection. Qt sends its Wayland requests when the event loop is
        // about to wait, which processEvents() alone never is: the loop waits
        // once after the events still queued, for a millisecond.
        QEventLoop lastTurn;
        QTimer::singleShot(1, &lastTurn, &QEventLoop::quit);
        lastTurn.exec();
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
