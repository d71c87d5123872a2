#pragma once
// The program's window as every real-window test drives it, whatever the
// window system: started in a scratch folder, real keys (XTest through the
// test's X server, which a nested compositor passes on), the menus chosen by
// the keyboard, its title, its pixels and its passage label's, its saved
// file, its exit. XApp (xapp.h) is the program as an X client, WestonApp
// (weston.h) as a native Wayland client of weston; programWindow() (weston.h)
// gives the one the test's session is for, so that a check is written once
// and run under each.

#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <utility>

namespace sapienta::e2e {

// The window's titles: the design caption until the first draw, then the
// prefix and the drawn number.
inline const QString kCaption = QString(39, QLatin1Char(' ')) + QStringLiteral("God's Wis\u00D0om through Solomon");
inline const QString kTitlePrefix = QStringLiteral("Solomon's Wis\u00D0om  Quo\u2020e   #");

// The title bar the program draws itself where a Wayland compositor draws
// none (mutter, weston): GNOME's height, in logical pixels, inside the
// window's surface.
inline constexpr int kOwnTitleBarHeight = 37;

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

// The last match of `pattern` in `text` (a protocol log: the latest request
// or event of a kind), or no match.
inline QRegularExpressionMatch lastMatch(const QString &text, const QRegularExpression &pattern)
{
    QRegularExpressionMatch last;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        last = it.next();
    return last;
}

inline QRegularExpressionMatch lastMatch(const QString &text, const QString &pattern)
{
    return lastMatch(text, QRegularExpression(pattern));
}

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

// A key pressed, held for `ms` and let go, as a hand types it; e.g. "alt",
// "Down". A key that opens a menu must still be down when the program asks
// the compositor for the menu: a Wayland compositor grants one only for the
// input event the user is still in.
inline void holdKey(const QString &keysym, int ms = 80)
{
    xdotool({QStringLiteral("keydown"), QStringLiteral("--clearmodifiers"), keysym});
    QThread::msleep(static_cast<unsigned long>(ms));
    xdotool({QStringLiteral("keyup"), keysym});
}

// Where the passage label is in a picture of the window (or of the screen
// that shows it, `width` pixels wide): the rectangle above the window's
// bottom edge in the label's background colour at its left and right ends,
// up to the menu bar. The label's text has margins, so rows of one colour
// the window's width run between its lines and below them; the lowest such
// row is the label's bottom. An empty rectangle if there is none.
inline QRect findLabel(const QImage &shot, int width)
{
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width();) {
            int end = x + 1;
            while (end < img.width() && row[end] == row[x])
                ++end;
            if (end - x == width) {
                const QRgb back = row[x];
                int top = y;
                while (top > 0 && img.pixel(x, top - 1) == back && img.pixel(end - 1, top - 1) == back)
                    --top;
                // Not a frame's thin edge below it: the label is most of
                // the window's height.
                if (y - top + 1 >= width / 4)
                    return QRect(x, top, width, y - top + 1);
            }
            x = end;
        }
    }
    return {};
}

class ProgramWindow {
public:
    virtual ~ProgramWindow() = default;

    // The window system, for a test's messages and for the few checks that
    // differ between them: "X11" or "Wayland".
    virtual QString windowSystem() const = 0;

    // Starts the program in its folder; true once its window is shown and
    // has the keyboard.
    virtual bool start(int timeoutMs = 15000) = 0;
    virtual bool running() const = 0;
    virtual qint64 pid() const = 0;
    virtual QProcess &process() = 0;
    // The folder it runs in, where it saves.
    virtual QString workDir() const = 0;
    // A variable set for the next start, beside the test's own environment.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    // The title the program last gave its window, as the window system has it.
    virtual QString title() const = 0;
    // A real key press and release, e.g. "n", "Return", "alt+a", "shift+Tab".
    virtual void key(const QString &keysym) = 0;
    // A key that opens a menu, such as "Menu" or "shift+F10"; on Wayland held
    // down until the program has asked for the menu.
    virtual void keyOpeningMenu(const QString &keysym) { key(keysym); }
    // Chooses a menu command by the keyboard, as a user without a mouse would:
    // Alt to the menu bar, Right to the item, then Return, or Down into the
    // submenu to its entry. Menu bar items: 0 About, 1 Previous, 2 Save,
    // 3 Display (0 Color, 1 BlackWhite, 2 WhiteBlack), 4 SPIN.
    virtual void menu(int item, int subItem = -1) = 0;
    // The window's pixels as they are shown; where the window system does
    // not tell the test where the window is, the whole screen that shows it.
    virtual QImage grab() const = 0;
    // The passage label's pixels as they are shown (empty if it is not to be
    // found).
    virtual QImage label() const = 0;
    // Waits for the program to end; its exit code, -1 if it did not end, -2
    // if it crashed.
    virtual int waitForExit(int timeoutMs = 5000) = 0;
    virtual void kill() = 0;

    // Waits until the title differs from `from` (or until timeout); returns the title.
    QString waitForTitleChange(const QString &from, int timeoutMs = 5000) const
    {
        return pollUntil([this] { return title(); }, [&](const QString &now) { return now != from; }, timeoutMs);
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

    // Grabs the label until `done` holds for its pixels or the time is up;
    // returns the last grab, so the caller's checks report what was shown.
    template <typename Done>
    QImage waitForLabel(Done done, int timeoutMs = 5000) const
    {
        return pollUntil([this] { return label(); }, done, timeoutMs);
    }

    QByteArray savedBytes() const
    {
        QFile f(QDir(workDir()).filePath(QStringLiteral("Sapienta.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Waits until the saved-passages file holds at least `size` bytes; true if
    // it does.
    bool waitForSavedSize(qsizetype size, int timeoutMs = 5000) const
    {
        return pollUntil([this] { return savedBytes().size(); }, [&](qsizetype now) { return now >= size; },
                         timeoutMs)
            >= size;
    }

protected:
    // The environment for the program: the test's own, with the variables set.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        for (const QString &name : m_environment.keys())
            base.insert(name, m_environment.value(name));
        return base;
    }

private:
    QProcessEnvironment m_environment;
};

} // namespace sapienta::e2e
