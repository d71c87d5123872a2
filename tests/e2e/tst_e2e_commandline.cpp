// The command line as a user meets it: the built program run with arguments
// and an environment, its stdout, stderr and exit status, and whether a window
// appeared on the test's own X server (every MapNotify on the root window).
#include "xapp.h"

#include "config.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// SAPIENTA_EXE has to expand to a string literal, because QStringLiteral accepts nothing else; the
// path is therefore fixed when the test is built.
QString exe()
{
    return QStringLiteral(SAPIENTA_EXE);
}

// A display number with no server behind it.
QString absentDisplay()
{
    // An X server on display n normally leaves a socket Xn and a lock file .Xn-lock, so a number
    // counts as free only if both are missing. If 90 has either file and 91 has neither, the
    // result is ":91".
    for (int n = 90; n < 1000; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QStringLiteral(":999");
}

// Watches the test's X server for top-level windows being mapped.
class MapWatcher {
public:
    // A null name makes xcb read DISPLAY from the test's own environment, so the watcher looks at
    // the server the started program inherits, whatever a row changes for that program.
    MapWatcher() : m_c(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        // Selected on the root, this mask reports changes to its direct children whichever client
        // owns them, which is how another process's window is seen. It also brings create,
        // configure and unmap events, which nextMapped() drops.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Waiting for the check means the selection is in force when the constructor returns, so a
        // program started afterwards cannot map a window unnoticed. The check gives null or an
        // allocated error, and free() takes either.
        free(xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask)));
    }
    ~MapWatcher() { xcb_disconnect(m_c); }
    // The destructor disconnects m_c, so a copy would disconnect the same connection twice.
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;

    // xcb_connect reports a failure through the connection's error state and not by a null
    // pointer; the state also stays set if the connection breaks later.
    bool ok() const { return xcb_connection_has_error(m_c) == 0; }

    // The first window mapped since the last call, or 0; waits up to timeoutMs.
    xcb_window_t nextMapped(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested after the body, so a timeout of 0 still makes one full pass over
        // the events already sent. run() uses that both to clear the queue and for its last look.
        do {
            // A round trip, so that every event the server has sent is in.
            free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
            // Each event is allocated by xcb and freed here, so the window is read out before the
            // free. It means something only when the type is a map event. Returning at the first
            // match leaves later events queued for the next call.
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                // The top bit marks an event that came through SendEvent; masking it off leaves
                // the plain event type to compare.
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t *>(e)->window;
                free(e);
                if (mapped)
                    return w;
            }
            if (timeoutMs > 0)
                QThread::msleep(10);
        } while (t.elapsed() < timeoutMs);
        // No X window has the ID 0, so it can stand for "none".
        return 0;
    }

    // What the close box sends: WM_DELETE_WINDOW.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t ev;
        // The whole event goes over the wire, so the fields not set below must be zero and not
        // leftover stack bytes.
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 says that the data are 32-bit values: the protocol atom first, then the
        // timestamp.
        ev.format = 32;
        ev.window = window;
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window. That program then ends by its own close path, which is what lets run() check its
        // exit status.
        free(xcb_request_check(m_c, xcb_send_event_checked(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                         reinterpret_cast<const char *>(&ev))));
    }

private:
    xcb_atom_t atom(const char *name) { return sapienta::e2e::internAtom(m_c, name); }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

// Runs the program with arguments and changes to the environment ("NAME=value"
// sets, "-NAME" removes), in a folder of its own; checks its stdout (each text
// in it, or empty), its stderr (one line with each text, or empty), its exit
// status, and whether it showed a window (then closed by its close box).
void expectRun(const QString &program, const QStringList &arguments, const QStringList &environment,
               const QStringList &stdoutHas, const QStringList &stderrHas, int status, bool window)
{
    MapWatcher watcher;
    QVERIFY(watcher.ok());
    watcher.nextMapped(0); // nothing from before

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &change : environment) {
        if (change.startsWith('-'))
            env.remove(change.mid(1));
        else
            env.insert(change.section('=', 0, 0), change.section('=', 1));
    }
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    QVERIFY(p.waitForStarted());

    if (window) {
        const xcb_window_t mapped = watcher.nextMapped(15000);
        QVERIFY2(mapped != 0, "no window was shown");
        watcher.close(mapped);
    }
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        QFAIL(window ? "the program did not end when its window was closed" : "the program did not end");
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());

    QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable("it crashed:\n" + err));
    QVERIFY2(p.exitCode() == status, qPrintable(QStringLiteral("exit status %1, stderr:\n").arg(p.exitCode()) + err));
    for (const QString &text : stdoutHas)
        QVERIFY2(out.contains(text), qPrintable(QStringLiteral("stdout lacks \"%1\":\n%2").arg(text, out)));
    if (stdoutHas.isEmpty())
        QVERIFY2(out.isEmpty(), qPrintable("stdout:\n" + out));
    if (stderrHas.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable("stderr:\n" + err));
    } else {
        QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, qPrintable("not one line on stderr:\n" + err));
        for (const QString &text : stderrHas)
            QVERIFY2(err.contains(text), qPrintable(QStringLiteral("stderr lacks \"%1\":\n%2").arg(text, err)));
    }
    if (!window)
        QVERIFY2(watcher.nextMapped(0) == 0, "a window was shown");
}

} // namespace

class TestE2eCommandLine : public QObject {
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void onlyWaylandWithoutItsPlatform();
};

void TestE2eCommandLine::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "NAME=value" sets, "-NAME" removes; the rest is the test's own
    // environment, whose DISPLAY is its private X server.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("stdoutHas");
    // Empty: stderr must be empty. Otherwise each must be in it, on one line.
    QTest::addColumn<QStringList>("stderrHas");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("window");

    const QString display = qEnvironmentVariable("DISPLAY");
    const QString absent = absentDisplay();
    const QString version = QStringLiteral("sapienta " SAPIENTA_VERSION "\n");
    const QStringList noDisplay{"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM", "-XDG_SESSION_TYPE"};
    const QStringList usage{"Usage: sapienta [options]", "-h, --help", "--help-all", "-v, --version", "--print"};
    const QStringList qtOptions{"-platform <", "-display <", "-style <", "-reverse", "-qwindowgeometry <"};

    // ---- help and version: stdout, status 0, no window, with or without a display
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << usage << QStringList{} << 0 << false;
    QTest::newRow("-h, no display") << QStringList{"-h"} << noDisplay << usage << QStringList{} << 0 << false;
    QTest::newRow("--help-all lists Qt's options")
        << QStringList{"--help-all"} << QStringList{} << usage + qtOptions << QStringList{} << 0 << false;
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << QStringList{version}
                               << QStringList{} << 0 << false;
    QTest::newRow("-v, no display") << QStringList{"-v"} << noDisplay << QStringList{version}
                                    << QStringList{} << 0 << false;
    QTest::newRow("--version after a Qt option")
        << QStringList{"-platform", "offscreen", "--version"} << QStringList{} << QStringList{version}
        << QStringList{} << 0 << false;

    // ---- what the program does not take: one line naming it, status 1, no window
    const QString hint = QStringLiteral("sapienta --help");
    QTest::newRow("unknown long option") << QStringList{"--bogus"} << QStringList{} << QStringList{}
                                         << QStringList{"sapienta: ", "'--bogus'", hint} << 1 << false;
    QTest::newRow("unknown short option") << QStringList{"-x"} << QStringList{} << QStringList{}
                                          << QStringList{"'-x'", hint} << 1 << false;
    QTest::newRow("unknown option, no display") << QStringList{"--fullscreen"} << noDisplay << QStringList{}
                                                << QStringList{"'--fullscreen'", hint} << 1 << false;
    QTest::newRow("a file argument") << QStringList{"Sapienta.txt"} << QStringList{} << QStringList{}
                                     << QStringList{"'Sapienta.txt'", hint} << 1 << false;
    QTest::newRow("an argument after --") << QStringList{"--", "-v"} << QStringList{} << QStringList{}
                                          << QStringList{"'-v'", hint} << 1 << false;
    QTest::newRow("Qt option without its value") << QStringList{"-platform"} << QStringList{} << QStringList{}
                                                 << QStringList{"'-platform'", hint} << 1 << false;
    QTest::newRow("value to an option that takes none") << QStringList{"--version=2"} << QStringList{}
                                                        << QStringList{} << QStringList{"'--version'", hint}
                                                        << 1 << false;

    // ---- --print: a passage on stdout and no window, with a display or none;
    // Qt's options, which are all about the window, do not go with it.
    // Qt's list of the plugins it loads would be on stderr, which must be empty.
    const QStringList passage{"Proverbs", "\n\n"};
    QTest::newRow("--print, no display") << QStringList{"--print"} << noDisplay << passage << QStringList{} << 0
                                         << false;
    QTest::newRow("--print with a display shows no window")
        << QStringList{"--print"} << QStringList{"QT_DEBUG_PLUGINS=1"} << passage << QStringList{} << 0 << false;
    QTest::newRow("--print, a platform that does not exist")
        << QStringList{"--print"} << QStringList{"QT_QPA_PLATFORM=nonesuch"} << passage << QStringList{} << 0 << false;
    QTest::newRow("--print, a scale factor no window can have")
        << QStringList{"--print"} << QStringList{"QT_SCALE_FACTOR=0"} << passage << QStringList{} << 0 << false;
    QTest::newRow("--print with a Qt option") << QStringList{"--print", "-style", "Fusion"} << QStringList{}
                                              << QStringList{}
                                              << QStringList{"sapienta: '-style' does not go with --print", hint}
                                              << 1 << false;
    QTest::newRow("a Qt option before --print") << QStringList{"-platform", "xcb", "--print"} << noDisplay
                                                << QStringList{} << QStringList{"'-platform' does not go with --print"}
                                                << 1 << false;
    QTest::newRow("--print with an argument") << QStringList{"--print", "Sapienta.txt"} << QStringList{}
                                              << QStringList{} << QStringList{"'Sapienta.txt'", hint} << 1 << false;
    QTest::newRow("--print with a value") << QStringList{"--print=2"} << QStringList{} << QStringList{}
                                          << QStringList{"'--print'", hint} << 1 << false;
    QTest::newRow("--help before --print") << QStringList{"--help", "--print"} << noDisplay << usage
                                           << QStringList{} << 0 << false;

    // ---- no display to connect to: one line, status 1, never an abort
    QTest::newRow("DISPLAY not set") << QStringList{} << noDisplay << QStringList{}
                                     << QStringList{"sapienta: cannot connect to a display (DISPLAY is not set)"}
                                     << 1 << false;
    QTest::newRow("DISPLAY names no server") << QStringList{} << QStringList{"DISPLAY=" + absent} << QStringList{}
                                             << QStringList{"sapienta: cannot connect to a display (DISPLAY="
                                                            + absent + ")"}
                                             << 1 << false;
    QTest::newRow("-display names no server") << QStringList{"-display", absent} << QStringList{}
                                              << QStringList{}
                                              << QStringList{"cannot connect to a display (-display " + absent + ")"}
                                              << 1 << false;
    QTest::newRow("Wayland without a compositor")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=sapienta-absent"}
        << QStringList{} << QStringList{"cannot connect to a display (WAYLAND_DISPLAY=sapienta-absent)"} << 1
        << false;
    QTest::newRow("no such Qt platform") << QStringList{"-platform", "nonesuch"} << QStringList{} << QStringList{}
                                         << QStringList{"cannot connect to a display", "\"nonesuch\""} << 1
                                         << false;
    // linuxfb comes up without a screen where there is no framebuffer, and Qt
    // would abort() at the window.
    const QString noScreen = QStringLiteral("sapienta: cannot connect to a display (Qt platform \"linuxfb\": no screen)");
    QTest::newRow("linuxfb without a framebuffer")
        << QStringList{"-platform", "linuxfb:fb=/dev/sapienta-absent"} << noDisplay << QStringList{}
        << QStringList{noScreen} << 1 << false;
    if (!QFile::exists(QStringLiteral("/dev/fb0")))
        QTest::newRow("linuxfb, no /dev/fb0") << QStringList{"-platform", "linuxfb"} << noDisplay << QStringList{}
                                              << QStringList{noScreen} << 1 << false;
    // A Wayland display: Wayland is tried first, then X11, and the message
    // names both, or why the Wayland display was not used.
    const QStringList waylandOnly{"-DISPLAY", "-QT_QPA_PLATFORM", "-XDG_SESSION_TYPE", "WAYLAND_DISPLAY=sapienta-absent"};
    QTest::newRow("only WAYLAND_DISPLAY set")
        << QStringList{} << waylandOnly << QStringList{}
        << QStringList{"sapienta: cannot connect to a display (WAYLAND_DISPLAY=sapienta-absent; DISPLAY is not set)"}
        << 1 << false;
    QTest::newRow("a GNOME Wayland session with neither display there")
        << QStringList{}
        << QStringList{"-QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
                       "WAYLAND_DISPLAY=sapienta-absent", "DISPLAY=" + absent}
        << QStringList{}
        << QStringList{"sapienta: cannot connect to a display (WAYLAND_DISPLAY=sapienta-absent; DISPLAY=" + absent + ")"}
        << 1 << false;
    QTest::newRow("only WAYLAND_DISPLAY set, -platform xcb")
        << QStringList{"-platform", "xcb"} << waylandOnly << QStringList{}
        << QStringList{"(DISPLAY is not set; WAYLAND_DISPLAY=sapienta-absent is there, but the platform asked for is xcb)"}
        << 1 << false;

    // ---- scale factors the window cannot be shown at: one line, status 1,
    // where Qt would sit without a window for ever (0) or show one of a pixel
    const QString unusable = QStringLiteral(" is no scale factor to show the window at (a number from 0.25 up)");
    for (const char *factor : {"0", "-2", "0.1", "nan", "inf", "two", "1,5"})
        QTest::addRow("QT_SCALE_FACTOR=%s", factor)
            << QStringList{} << QStringList{QStringLiteral("QT_SCALE_FACTOR=") + factor} << QStringList{}
            << QStringList{QStringLiteral("sapienta: QT_SCALE_FACTOR=") + factor + unusable} << 1 << false;
    // The test's screen is 1920x1080: at 1000 it is 2x1 pixels, at 16 120x68,
    // and the window at its smallest 267x165.
    for (const char *factor : {"1000", "16", "1e9"})
        QTest::addRow("QT_SCALE_FACTOR=%s, the screen too small", factor)
            << QStringList{} << QStringList{QStringLiteral("QT_SCALE_FACTOR=") + factor} << QStringList{}
            << QStringList{QStringLiteral("sapienta: QT_SCALE_FACTOR=") + factor + " leaves a screen of ",
                           "pixels, too small for the window"}
            << 1 << false;
    // Usable ones, and an empty one, which Qt ignores.
    for (const char *factor : {"0.5", "1.5", "4", ""})
        QTest::addRow("QT_SCALE_FACTOR=%s shows the window", factor)
            << QStringList{} << QStringList{QStringLiteral("QT_SCALE_FACTOR=") + factor} << QStringList{}
            << QStringList{} << 0 << true;

    // ---- Qt's own options reach QApplication: the window opens, and closes with status 0
    QTest::newRow("no arguments") << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << true;
    QTest::newRow("-reverse -style Fusion") << QStringList{"-reverse", "-style", "Fusion"} << QStringList{}
                                            << QStringList{} << QStringList{} << 0 << true;
    // Only the xcb platform's -display can find the server here.
    QTest::newRow("-display with DISPLAY unset") << QStringList{"-display", display} << QStringList{"-DISPLAY"}
                                                 << QStringList{} << QStringList{} << 0 << true;
    // -platform wins over QT_QPA_PLATFORM, in either spelling.
    QTest::newRow("-platform xcb over offscreen") << QStringList{"-platform", "xcb"}
                                                  << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{}
                                                  << QStringList{} << 0 << true;
    QTest::newRow("--platform=xcb over offscreen") << QStringList{"--platform=xcb"}
                                                   << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{}
                                                   << QStringList{} << 0 << true;
}

void TestE2eCommandLine::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QStringList, stderrHas);
    QFETCH(int, status);
    QFETCH(bool, window);
    expectRun(exe(), arguments, environment, stdoutHas, stderrHas, status, window);
}

void TestE2eCommandLine::onlyWaylandWithoutItsPlatform()
{
    // A copy of the program, laid out as installed, whose qt.conf (beside
    // the window's program, which is the one that loads Qt) shows Qt a
    // plugin folder with the xcb platform alone, as on a system without
    // qt6-wayland.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString libexec = dir.filePath(QStringLiteral("libexec/sapienta"));
    const QString platforms = dir.filePath(QStringLiteral("plugins/platforms"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(libexec) && QDir().mkpath(platforms));
    const QString copy = bin + QStringLiteral("/sapienta");
    const QString windowCopy = libexec + QStringLiteral("/sapienta");
    for (const auto &[from, to] : {std::pair{exe(), copy}, std::pair{QStringLiteral(SAPIENTA_WINDOW_EXE), windowCopy}}) {
        QVERIFY(QFile::copy(from, to));
        QVERIFY(QFile::setPermissions(to, QFile::permissions(from)));
    }
    const QString xcb = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqxcb.so");
    QVERIFY2(QFile::exists(xcb), qPrintable(xcb));
    QVERIFY(QFile::link(xcb, platforms + QStringLiteral("/libqxcb.so")));
    QFile conf(libexec + QStringLiteral("/qt.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPlugins=" + QFile::encodeName(dir.filePath(QStringLiteral("plugins"))) + "\n");
    conf.close();
    const QStringList ownPlugins{"-QT_PLUGIN_PATH", "-QT_QPA_PLATFORM_PLUGIN_PATH"};

    // With a display the copy runs as the program does: the folder is Qt's.
    expectRun(copy, {}, ownPlugins, {}, {}, 0, true);
    if (QTest::currentTestFailed())
        return;
    // With only a Wayland display, the message says why it was not used.
    expectRun(copy, {},
              ownPlugins + QStringList{"-DISPLAY", "-QT_QPA_PLATFORM", "-XDG_SESSION_TYPE",
                                       "WAYLAND_DISPLAY=sapienta-absent"},
              {},
              {"sapienta: cannot connect to a display (WAYLAND_DISPLAY=sapienta-absent, but Qt's Wayland platform "
               "plugin is not installed (qt6-wayland); DISPLAY is not set)"},
              1, false);
}

// The test talks to X through xcb alone, so a QCoreApplication is enough and Qt needs no display
// platform in this process.
QTEST_GUILESS_MAIN(TestE2eCommandLine)
#include "tst_e2e_commandline.moc"
