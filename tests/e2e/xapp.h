#pragma once
// Drives the built program in a real X window: starts it in a scratch folder,
// finds its window, sends real key events with xdotool (XTEST), reads the
// title and grabs the window's pixels. The test program itself runs on the
// xcb platform under the display that with-xvfb.sh started.

#include "desktop/x11/xcb.h"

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

#include <cstring>
#include <functional>

namespace sapienta::e2e {

// The window's titles: the design caption until the first draw, then the
// prefix and the drawn number.
inline const QString kCaption = QString(39, QLatin1Char(' ')) + QStringLiteral("God's Wis\u00D0om through Solomon");
inline const QString kTitlePrefix = QStringLiteral("Solomon's Wis\u00D0om  Quo\u2020e   #");

// The number 1..568 a title shows in plain digits after the prefix, or 0 when
// it shows no draw.
inline int drawnIndex(const QString &title)
{
    if (!title.startsWith(kTitlePrefix))
        return 0;
    const QString digits = title.mid(kTitlePrefix.size());
    if (digits.isEmpty() || digits.size() > 3 || digits.startsWith(QLatin1Char('0')))
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int n = digits.toInt();
    return n >= 1 && n <= 568 ? n : 0;
}

// Reads `read()` every 10 ms until `done` holds for the reading or the time
// is up; returns the last reading, so the caller's checks report what was seen.
template <typename Read, typename Done>
auto pollUntil(Read read, Done done, int timeoutMs) -> decltype(read())
{
    QElapsedTimer t;
    t.start();
    auto now = read();
    while (!done(now) && t.elapsed() < timeoutMs) {
        QThread::msleep(10);
        now = read();
    }
    return now;
}

// The X atom of this name, or XCB_ATOM_NONE: the program's own helper.
using sapienta::internAtom;

// Runs a command and returns its standard output, trimmed of the final newline.
inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr,
                   int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

inline QString xdotool(const QStringList &args, int *exitCode = nullptr)
{
    return run(QStringLiteral("xdotool"), args, exitCode);
}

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

class XApp {
public:
    // The built program; CMake passes its path in SAPIENTA_EXE.
    static QString exe() { return QStringLiteral(SAPIENTA_EXE); }

    // Runs in a scratch folder of its own, removed afterwards.
    XApp() : m_folder(m_dir.path()) {}
    // Runs in the caller's folder, so the saved-passages file outlives the run.
    explicit XApp(const QString &folder) : m_folder(folder) {}
    ~XApp() { kill(); }

    QString workDir() const { return m_folder; }
    // Another build of the program to run instead, such as a test's own.
    void setProgram(const QString &program) { m_program = program; }
    qint64 pid() const { return m_proc.processId(); }
    QProcess &process() { return m_proc; }

    // Starts the program and waits until its window is mapped.
    bool start(int timeoutMs = 15000)
    {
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
    bool running() { return m_proc.state() != QProcess::NotRunning; }

    void focus()
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
    }

    QString title() const
    {
        return xdotool({QStringLiteral("getwindowname"), QString::number(m_window)});
    }

    // Real key events through XTEST, e.g. "n", "Return", "KP_Enter", "shift+Tab".
    void key(const QString &keysym)
    {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keysym});
    }

    // Chooses a menu command by the keyboard, as a user without a mouse would:
    // Alt to the menu bar, Right to the item, then Return, or Down into the
    // submenu to its entry. Menu bar items: 0 About, 1 Previous, 2 Save,
    // 3 Display (0 Color, 1 BlackWhite, 2 WhiteBlack), 4 SPIN.
    void menu(int item, int subItem = -1)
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

    // Waits until the title differs from `from` (or until timeout); returns the title.
    QString waitForTitleChange(const QString &from, int timeoutMs = 5000)
    {
        return pollUntil([this] { return title(); }, [&](const QString &now) { return now != from; }, timeoutMs);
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

    // Waits until the saved-passages file holds at least `size` bytes; true if
    // it does.
    bool waitForSavedSize(qsizetype size, int timeoutMs = 5000) const
    {
        QElapsedTimer t;
        t.start();
        while (savedBytes().size() < size && t.elapsed() < timeoutMs)
            QThread::msleep(5);
        return savedBytes().size() >= size;
    }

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

    // Sends a key that draws and returns the new title (the old one if the
    // title did not change within the timeout). The title is read before the
    // key goes out, so a fast program cannot race the check.
    QString drawWith(const QString &keysym, int timeoutMs = 5000)
    {
        const QString before = title();
        key(keysym);
        return waitForTitleChange(before, timeoutMs);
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
    QImage grab() const
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(static_cast<WId>(m_window)).toImage();
    }

    // Waits for the program to end; returns its exit code, or -1 if it did not end.
    int waitForExit(int timeoutMs = 5000)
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

    void kill()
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

    QByteArray savedBytes() const
    {
        QFile f(QDir(m_folder).filePath(QStringLiteral("Sapienta.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_program = exe();
    QProcess m_proc;
    quint64 m_window = 0;
};

} // namespace sapienta::e2e
