#pragma once
// Drives the built program in a real X window: starts it in a scratch folder,
// finds its window, sends real key events with xdotool (XTEST), reads the
// title and grabs the window's pixels. The test program itself runs on the
// xcb platform under the display that with-xvfb.sh started. XApp is the
// X11 side of ProgramWindow (programwindow.h).

#include "desktop/x11/xcb.h"
#include "programwindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

namespace sapienta::e2e {

// The X atom of this name, or XCB_ATOM_NONE: the program's own helper.
using sapienta::internAtom;

// The mapped X window with exactly this title, or 0: a message box, the About
// box, found as a user sees it.
inline quint64 windowNamed(const QString &title)
{
    const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QRegularExpression::escape(title)});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (xdotool({QStringLiteral("getwindowname"), id}) == title)
            return id.toULongLong();
    return 0;
}

// Waits until a window with this title is mapped; returns it, or 0 if none
// came within the timeout.
inline quint64 waitForWindowNamed(const QString &title, int timeoutMs = 5000)
{
    return pollUntil([&] { return windowNamed(title); }, [](quint64 id) { return id != 0; }, timeoutMs);
}

// Waits until no mapped window has this title; true once none has.
inline bool waitForWindowGone(const QString &title, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (windowNamed(title) != 0 && t.elapsed() < timeoutMs)
        QThread::msleep(10);
    return windowNamed(title) == 0;
}

// Any window's pixels as the X server holds them, to compare with a widget's.
inline QImage grabWindow(quint64 id)
{
    return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(id)).toImage().convertToFormat(QImage::Format_RGB32);
}

// The menu bar's items from left to right, as the x centres of their captions,
// and the y of the bar's middle: read from the pixels, as the bar's font and
// so its layout depend on the fonts the system has.
struct MenuBar {
    QList<int> centres;
    int y = 0;
};

inline MenuBar findMenuBar(const QImage &shot)
{
    MenuBar bar;
    // The bar ends where the label's black begins.
    int bottom = 0;
    for (int y = 0; y < shot.height() && !bottom; ++y) {
        bool black = true;
        for (int x = 0; x < shot.width() && black; x += 3)
            black = shot.pixel(x, y) == qRgb(0, 0, 0);
        if (black)
            bottom = y;
    }
    if (bottom < 8)
        return bar;
    const QRgb background = shot.pixel(shot.width() - 2, bottom / 2);
    QList<int> inked;
    for (int x = 0; x < shot.width(); ++x) {
        bool ink = false;
        for (int y = 3; y < bottom - 3 && !ink; ++y)
            ink = qGray(shot.pixel(x, y)) < qGray(background) - 60;
        if (ink)
            inked << x;
    }
    // Captions are single words: a gap wider than a letter's is between items.
    int first = -1, last = -1;
    for (int x : inked) {
        if (first >= 0 && x - last > 8) {
            bar.centres << (first + last) / 2;
            first = -1;
        }
        if (first < 0)
            first = x;
        last = x;
    }
    if (first >= 0)
        bar.centres << (first + last) / 2;
    bar.y = bottom / 2;
    return bar;
}

class XApp final : public ProgramWindow {
public:
    // The built program; CMake passes its path in SAPIENTA_EXE.
    static QString exe() { return QStringLiteral(SAPIENTA_EXE); }

    // Runs in a scratch folder of its own, removed afterwards.
    XApp() : m_folder(m_dir.path()) {}
    // Runs in the caller's folder, so the saved-passages file outlives the run.
    explicit XApp(const QString &folder) : m_folder(folder) {}
    ~XApp() override { kill(); }

    QString windowSystem() const override { return QStringLiteral("X11"); }
    QString workDir() const override { return m_folder; }
    // Another build of the program to run instead, such as a test's own.
    void setProgram(const QString &program) { m_program = program; }
    qint64 pid() const override { return m_proc.processId(); }
    QProcess &process() override { return m_proc; }

    // Starts the program and waits until its window is mapped.
    bool start(int timeoutMs = 15000) override
    {
        const QProcessEnvironment given = m_proc.processEnvironment();
        m_proc.setProcessEnvironment(environment(given.isEmpty() ? QProcessEnvironment::systemEnvironment() : given));
        m_proc.setWorkingDirectory(m_folder);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(m_program, {});
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(m_proc.processId())});
            if (!ids.isEmpty()) {
                m_window = ids.split(QLatin1Char('\n')).last().toULongLong();
                focus();
                return true;
            }
            if (m_proc.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    quint64 window() const { return m_window; }
    bool running() const override { return m_proc.state() != QProcess::NotRunning; }

    // For a failure where a key did nothing: whether the program still runs,
    // and where the keyboard's focus is against its window.
    QString keyboardState() const
    {
        return QStringLiteral("the program %1; the keyboard's focus on %2, its window %3")
            .arg(running() ? QStringLiteral("running") : QStringLiteral("ended"),
                 xdotool({QStringLiteral("getwindowfocus")}), QString::number(m_window));
    }

    void focus()
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
    }

    QString title() const override
    {
        return xdotool({QStringLiteral("getwindowname"), QString::number(m_window)});
    }

    // Real key events through XTEST, e.g. "n", "Return", "KP_Enter", "shift+Tab".
    void key(const QString &keysym) override
    {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keysym});
    }

    void menu(int item, int subItem = -1) override
    {
        // No pause after Alt: the program reads its keys in the order sent,
        // and the menu bar takes the ones after Alt once Alt has put it in
        // keyboard mode.
        key(QStringLiteral("alt"));
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        for (int i = 0; i < item; ++i)
            keys << QStringLiteral("Right");
        if (subItem >= 0) {
            keys << QStringLiteral("Down");
            for (int i = 0; i < subItem; ++i)
                keys << QStringLiteral("Down");
        }
        keys << QStringLiteral("Return");
        xdotool(keys);
    }

    // A real click at (x, y) inside the window.
    void click(int x, int y)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_window),
                 QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Grabs the window until `done` holds for its pixels or the time is up;
    // returns the last grab, so the caller's checks report what was shown.
    QImage waitForImage(const std::function<bool(const QImage &)> &done, int timeoutMs = 5000) const
    {
        return pollUntil([this] { return grab(); }, done, timeoutMs);
    }

    // Waits until the window's pixels hold still: the same for `quietMs` on
    // end (at most `timeoutMs` in all); returns them.
    QImage waitForStillImage(int quietMs = 150, int timeoutMs = 5000) const
    {
        QElapsedTimer t, still;
        t.start();
        still.start();
        QImage last = grab();
        while (still.elapsed() < quietMs && t.elapsed() < timeoutMs) {
            QThread::msleep(15);
            QImage now = grab();
            if (now != last) {
                last = now;
                still.restart();
            }
        }
        return last;
    }

    // Lets the program paint what it was asked to: waits until the window's
    // pixels have held still for `ms` (at most 5 s).
    void settle(unsigned long ms = 150) { waitForStillImage(static_cast<int>(ms)); }

    // Saves with S and waits until the entry lands: every key sent before it
    // has then been handled. Returns the bytes this save added (empty if none
    // came within the timeout).
    QByteArray saveAndWait(int timeoutMs = 5000)
    {
        const QByteArray before = savedBytes();
        key(QStringLiteral("s"));
        waitForSavedSize(before.size() + 1, timeoutMs);
        // The entry is written in one call; let a slow write finish its bytes.
        QByteArray now = savedBytes();
        while (!now.endsWith("\r\n\r\n") && now.size() > before.size() && waitForSavedSize(now.size() + 1, 1000))
            now = savedBytes();
        return now.mid(before.size());
    }

    // Position and size on the screen, from the X server.
    QRect geometry() const
    {
        const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(m_window)});
        auto field = [&](const QString &name) {
            for (const QString &line : out.split(QLatin1Char('\n')))
                if (line.trimmed().startsWith(name))
                    return line.section(QLatin1Char(':'), 1).trimmed().toInt();
            return -1;
        };
        return QRect(field(QStringLiteral("Absolute upper-left X")),
                     field(QStringLiteral("Absolute upper-left Y")), field(QStringLiteral("Width")),
                     field(QStringLiteral("Height")));
    }

    // The window's pixels as the X server holds them.
    QImage grab() const override
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(static_cast<WId>(m_window)).toImage();
    }

    QImage label() const override
    {
        const QImage shot = grab();
        const QRect at = findLabel(shot, shot.width());
        return at.isEmpty() ? QImage() : shot.copy(at);
    }

    // Waits for the program to end; returns its exit code, or -1 if it did not end.
    int waitForExit(int timeoutMs = 5000) override
    {
        if (!m_proc.waitForFinished(timeoutMs) && m_proc.state() != QProcess::NotRunning)
            return -1;
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -2;
    }

    // What the window manager sends when the close box is clicked:
    // a WM_DELETE_WINDOW client message.
    void closeBox() const
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = static_cast<xcb_window_t>(m_window);
        ev.type = internAtom(c, "WM_PROTOCOLS");
        ev.data.data32[0] = internAtom(c, "WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // A checked request waits for the server to have taken the event.
        free(xcb_request_check(c, xcb_send_event_checked(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT,
                                                         reinterpret_cast<const char *>(&ev))));
        xcb_disconnect(c);
    }

    void kill() override
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // The program's windows other than the main one that are mapped now:
    // menus, message boxes.
    int otherWindows() const
    {
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(m_proc.processId())});
        int n = 0;
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            n += id.toULongLong() != m_window;
        return n;
    }

    // Waits until the program has a window besides the main one mapped (a
    // menu popped up); true if it has.
    bool waitForPopup(int timeoutMs = 5000) const
    {
        QElapsedTimer t;
        t.start();
        while (otherWindows() == 0 && t.elapsed() < timeoutMs)
            QThread::msleep(10);
        return otherWindows() > 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_program = exe();
    QProcess m_proc;
    quint64 m_window = 0;
};

// Starts `app` with the window manager (process `manager`) stopped for the
// program's first `busyMs` milliseconds, as a busy machine delays it: it maps
// the window and tells its frame only after that. Not stopped where `busyMs`
// is 0. True once the window is mapped; false also where the manager could
// not be stopped.
inline bool startWithManagerBusy(XApp &app, pid_t manager, int busyMs)
{
    std::thread resume;
    if (busyMs > 0) {
        if (::kill(manager, SIGSTOP) != 0)
            return false;
        resume = std::thread([manager, busyMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
            ::kill(manager, SIGCONT);
        });
    }
    const bool up = app.start();
    if (resume.joinable())
        resume.join();
    return up;
}

} // namespace sapienta::e2e
