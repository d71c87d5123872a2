#pragma once
// Drives the built program as a native Wayland client in the weston that
// with-weston.sh nests in the test's Xvfb. Keys are real XTest key presses
// to the X server, which weston passes on to the client with its keyboard
// focus. What the program does is read from the compositor's side: its
// protocol log (titles, windows made and destroyed, keyboard focus), the
// output's pixels in the X server, the saved file, the process's exit.
// The test itself is an X client: call useXcbForTheTest() before QApplication.
// WestonApp is the Wayland side of ProgramWindow (programwindow.h).

#include "xapp.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdlib>
#include <memory>

namespace sapienta::e2e {

// with-weston.sh exports QT_QPA_PLATFORM=wayland for the program; the test
// reads pixels from the X server and so stays an X client.
inline void useXcbForTheTest()
{
    qputenv("SAPIENTA_PROGRAM_QPA", qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QPA_PLATFORM", "xcb");
}

inline bool underWeston()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SAPIENTA_WESTON_LOG");
}

// The whole X screen: weston's output fills it.
inline QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

inline int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += pa[x] != pb[x];
    }
    return n;
}

// Waits until the screen stops changing (two grabs 60 ms apart alike) and returns it.
inline QImage stillScreen(int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    QImage last = grabScreen();
    while (t.elapsed() < timeoutMs) {
        QThread::msleep(60);
        QImage now = grabScreen();
        if (differingPixels(now, last) == 0)
            return now;
        last = now;
    }
    return last;
}

// The stacks of every thread of a running process, for a test that fails on a hang.
inline QString stacksOf(qint64 pid)
{
    return run(QStringLiteral("gdb"),
               {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                QStringLiteral("-ex"), QStringLiteral("thread apply all bt")},
               nullptr, 60000);
}

class WestonApp final : public ProgramWindow {
public:
    WestonApp() : m_folder(m_dir.path()) {}
    explicit WestonApp(const QString &folder) : m_folder(folder) {}
    ~WestonApp() override { kill(); }

    QString windowSystem() const override { return QStringLiteral("Wayland"); }
    QString workDir() const override { return m_folder; }
    qint64 pid() const override { return m_proc.processId(); }
    QProcess &process() override { return m_proc; }
    bool running() const override { return m_proc.state() != QProcess::NotRunning; }

    // The next start names no platform and leaves no X display: the program
    // has WAYLAND_DISPLAY alone to go by.
    void onlyWaylandDisplay() { m_onlyWayland = true; }

    // Starts the program as a Wayland client; true once its window has the
    // compositor's keyboard focus.
    bool start(int timeoutMs = 15000) override
    {
        m_from = QFile(logPath()).size();
        QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("SAPIENTA_PROGRAM_QPA"));
        if (m_onlyWayland) {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_SESSION_TYPE"})
                env.remove(QString::fromLatin1(name));
        }
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_folder);
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start(XApp::exe(), {});
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs && running()) {
            const QString log = newLog();
            // The first client to make a toplevel after the start is ours.
            static const QRegularExpression toplevel(
                QStringLiteral(R"(client (0x[0-9a-f]+) rq xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\))"));
            const QRegularExpressionMatch m = toplevel.match(log);
            if (m.hasMatch()) {
                m_client = m.captured(1);
                m_toplevel = m.captured(2);
                if (QRegularExpression(QStringLiteral("client %1 ev wl_keyboard@\\d+\\.enter").arg(m_client))
                        .match(log).hasMatch())
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // The title the program last gave its window, as the compositor got it.
    QString title() const override
    {
        const QString log = newLog();
        const QString request = QStringLiteral("client %1 rq xdg_toplevel@%2.set_title(\"").arg(m_client, m_toplevel);
        const qsizetype at = log.lastIndexOf(request);
        if (at < 0)
            return {};
        const qsizetype start = at + request.size();
        const qsizetype end = log.indexOf(QStringLiteral("\")\n"), start);
        return log.mid(start, end - start);
    }

    // True once the program has destroyed its main window.
    bool windowGone() const
    {
        return newLog().contains(QStringLiteral("client %1 rq xdg_toplevel@%2.destroy()").arg(m_client, m_toplevel));
    }

    // Real key presses through XTest, e.g. "n", "alt+a", or several in a row.
    static void keys(const QStringList &keysyms)
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keysyms);
    }

    void key(const QString &keysym) override { keys({keysym}); }

    // Held down until the program has asked for the menu, as a hand holds a
    // key: the compositor grants a menu only for the key event the user is
    // still in, and a release a few milliseconds after the press, or before
    // a screen reader has handed the key back, could come first.
    void keyOpeningMenu(const QString &keysym) override
    {
        const auto menus = [this] { return clientLog().count(QStringLiteral(".get_popup(")); };
        const qsizetype before = menus();
        const QStringList held = keysym.split(QLatin1Char('+'));
        xdotool({QStringLiteral("keydown"), QStringLiteral("--clearmodifiers"), keysym});
        pollUntil(menus, [&](qsizetype n) { return n > before; }, 5000);
        xdotool({QStringLiteral("keyup"), QStringList(held.rbegin(), held.rend()).join(QLatin1Char('+'))});
    }

    // Each key held as a hand holds it, and a pause between them: the
    // compositor grants the submenu's popup only while the key that opens
    // it is down, and takes the menu bar's keys only some 100 ms apart.
    void menu(int item, int subItem = -1) override
    {
        const auto press = [](const QString &keysym) {
            holdKey(keysym);
            QThread::msleep(120);
        };
        press(QStringLiteral("alt"));
        for (int i = 0; i < item; ++i)
            press(QStringLiteral("Right"));
        if (subItem >= 0) {
            keyOpeningMenu(QStringLiteral("Down"));
            QThread::msleep(120);
            for (int i = 0; i < subItem; ++i)
                press(QStringLiteral("Down"));
        }
        press(QStringLiteral("Return"));
    }

    // The whole screen: weston's output fills it, and places the window
    // where it likes.
    QImage grab() const override { return grabScreen(); }

    // Found on the screen as wide as the window: its size as the program
    // set it (fixed: its minimum), in the output's device pixels.
    QImage label() const override
    {
        const QString log = clientLog();
        const QRegularExpressionMatch size = lastMatch(log, QStringLiteral(R"(xdg_toplevel@\d+\.set_min_size\((\d+), \d+\))"));
        const QRegularExpressionMatch scale = lastMatch(log, QStringLiteral(R"(ev wl_output@\d+\.scale\((\d+)\))"));
        if (!size.hasMatch())
            return {};
        const int width = size.captured(1).toInt() * (scale.hasMatch() ? scale.captured(1).toInt() : 1);
        const QImage screen = grabScreen();
        const QRect at = findLabel(screen, width);
        return at.isEmpty() ? QImage() : screen.copy(at);
    }

    int waitForExit(int timeoutMs = 5000) override
    {
        if (!m_proc.waitForFinished(timeoutMs) && running())
            return -1;
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -2;
    }

    void kill() override
    {
        if (running()) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // What the compositor logged of this program since it started.
    QString clientLog() const
    {
        QString mine;
        const QString tag = QStringLiteral("client %1 ").arg(m_client);
        for (const QString &line : newLog().split(QLatin1Char('\n')))
            if (line.contains(tag))
                mine += line + QLatin1Char('\n');
        return mine;
    }

private:
    static QString logPath() { return qEnvironmentVariable("SAPIENTA_WESTON_LOG"); }

    // What the compositor logged since this program started.
    QString newLog() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_from))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_proc;
    qint64 m_from = 0;
    bool m_onlyWayland = false;
    QString m_client;
    QString m_toplevel;
};

// The program's window on the window system the test runs under: a native
// Wayland client under with-weston.sh, else an X client.
inline std::unique_ptr<ProgramWindow> programWindow()
{
    if (underWeston())
        return std::make_unique<WestonApp>();
    return std::make_unique<XApp>();
}

inline std::unique_ptr<ProgramWindow> programWindow(const QString &folder)
{
    if (underWeston())
        return std::make_unique<WestonApp>(folder);
    return std::make_unique<XApp>(folder);
}

} // namespace sapienta::e2e
