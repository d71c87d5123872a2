// Where GNOME's compositor shows the window, read from its pixels: the
// program is a native Wayland client of mutter nested in the test's X server
// (with-mutter.sh --wayland), which draws its outputs into that server side
// by side, each at its own scale. The window is found as what its start
// changed on the screen; the program's protocol log (WAYLAND_DEBUG) says
// which output its surface entered and what size it gave its window.
//   opensWhereGnomePlacesAWindowOfItsSize: on one output, every start lands
//     where mutter places a GTK 3 window of the same size (centred, by its
//     own rule), never in the corner.
//   fitsTheMonitorItIsShownOn: on two outputs at different scales, with the
//     pointer on one and then the other (mutter places new windows on the
//     pointer's), the window fits the output it is shown on, the compositor
//     is told the size it is drawn at (its last window geometry is its
//     buffer's size, refitted or not), and shows it at that size.
#include "xapp.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace sapienta::e2e;

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The screen once it has held still: three grabs 80 ms apart alike.
QImage stillScreen(int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    QImage last = grabScreen();
    // Still for half a second: on a loaded machine a nested mutter can sit
    // on a blank screen for a few hundred ms before its first full paint,
    // which would then pass for the window.
    int same = 0;
    while (same < 6 && t.elapsed() < timeoutMs) {
        QThread::msleep(80);
        QImage now = grabScreen();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// The desktop once mutter has painted every output: until an output's first
// frame its part of the X server is the server's black root, and on a loaded
// machine that can hold still long enough to pass for the empty desktop, so
// that the whole output's first paint would later pass for the window.
QImage paintedScreen(int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const QImage screen = stillScreen();
        qsizetype black = 0, sampled = 0;
        for (int y = 0; y < screen.height(); y += 16) {
            const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); x += 16, ++sampled)
                black += (row[x] & 0xffffff) == 0;
        }
        if (black * 100 <= sampled || t.elapsed() > timeoutMs)
            return screen;
        QThread::msleep(100);
    }
}

// What changed between two grabs: the rectangle of the rows and columns with
// more changed pixels than a pointer's sprite has.
QRect changed(const QImage &before, const QImage &after)
{
    if (before.size() != after.size())
        return {};
    QList<int> rows(after.height()), columns(after.width());
    for (int y = 0; y < after.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            const int d = std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                          + std::abs(qBlue(a[x]) - qBlue(b[x]));
            if (d > 48) {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    QRect r;
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < rows.size(); ++y)
        if (rows[y] > 40) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    for (int x = 0; x < columns.size(); ++x)
        if (columns[x] > 40) {
            left = left < 0 ? x : left;
            right = x;
        }
    if (top < 0 || left < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRegularExpressionMatch firstMatch(const QString &log, const QString &pattern)
{
    return QRegularExpression(pattern).match(log);
}

struct Output {
    QRect rect; // in the X server, where mutter draws it
    int scale = 1;
};

// What one start showed: where on the screen, and from the program's log
// what it asked for and which output its window entered.
struct Shown {
    QString story; // the window's sizes and outputs, as the log has them
    QRect onScreen;
    QSize geometry;    // the window with its decoration, in the output's units
    QSize inside;      // the window's own size (min = max size)
    QSize drawn;       // its last buffer's size over the buffer's scale
    Output output;
};

// The size of the surface's last buffer, in the output's units: the pixels
// over the scale it was given with, as the log has them before that attach.
QSize drawnSize(const QString &log, const QString &wlSurface)
{
    const QRegularExpressionMatch attach =
        lastMatch(log, QStringLiteral(R"(wl_surface@%1\.attach\(wl_buffer@(\d+),)").arg(wlSurface));
    if (!attach.hasMatch())
        return {};
    const QString before = log.left(attach.capturedStart());
    const QRegularExpressionMatch buffer = lastMatch(
        before, QStringLiteral(R"(create_buffer\(new id wl_buffer@%1, \d+, (\d+), (\d+),)").arg(attach.captured(1)));
    const QRegularExpressionMatch scale =
        lastMatch(before, QStringLiteral(R"(wl_surface@%1\.set_buffer_scale\((\d+)\))").arg(wlSurface));
    const int by = scale.hasMatch() ? std::max(1, scale.captured(1).toInt()) : 1;
    return buffer.hasMatch() ? QSize(buffer.captured(1).toInt() / by, buffer.captured(2).toInt() / by) : QSize();
}

class Client {
public:
    explicit Client(const QString &program, const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("wayland.log")));
        m_process.start(program, args);
    }
    ~Client() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("wayland.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The toplevel's surface that got a buffer: the window on the screen
    // (the program may make another on a connection of its own, never shown).
    QString windowSurface() const
    {
        const QString now = log();
        auto it = QRegularExpression(QStringLiteral(R"(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))"))
                      .globalMatch(now);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (now.indexOf(QStringLiteral("wl_surface@%1.attach(wl_buffer@").arg(m.captured(2)), m.capturedEnd()) >= 0)
                return m.captured(2) + QLatin1Char(' ') + m.captured(1);
        }
        return {};
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The outputs a surface is on by the log: entered and not left since.
QStringList outputsOn(const QString &log, const QString &wlSurface)
{
    QStringList on;
    auto events = QRegularExpression(QStringLiteral(R"(wl_surface@%1\.(enter|leave)\(wl_output@(\d+)\))").arg(wlSurface))
                      .globalMatch(log);
    while (events.hasNext()) {
        const QRegularExpressionMatch e = events.next();
        on.removeAll(e.captured(2));
        if (e.captured(1) == QLatin1String("enter"))
            on << e.captured(2);
    }
    return on;
}

// Starts a client on the still, empty screen `empty`, waits until it shows
// and the screen holds still, and reads what it shows.
bool show(Client &client, const QImage &empty, Shown *shown, QString *why)
{
    QElapsedTimer t;
    t.start();
    QString surface;
    while (surface.isEmpty() && client.running() && t.elapsed() < 10000) {
        QThread::msleep(50);
        surface = client.windowSurface();
    }
    if (surface.isEmpty()) {
        *why = QStringLiteral("no window got a buffer: ") + client.log().right(2000);
        return false;
    }
    const QString wlSurface = surface.section(QLatin1Char(' '), 0, 0);
    const QString xdgSurface = surface.section(QLatin1Char(' '), 1, 1);
    // Shown, and settled: the screen still, the log too for two such spells
    // on end, the window on one output (under load mutter may show a window
    // in one place and then move it to another output, where it is fitted
    // again a moment later).
    QString log = client.log();
    QImage screen = stillScreen();
    t.restart();
    for (int quiet = 0; t.elapsed() < 10000
                        && (quiet < 2 || !changed(empty, screen).isValid() || outputsOn(log, wlSurface).size() != 1);) {
        const QString now = client.log();
        quiet = now == log ? quiet + 1 : 0;
        log = now;
        screen = stillScreen();
    }
    shown->onScreen = changed(empty, screen);
    const QRegularExpressionMatch geometry = lastMatch(
        log, QStringLiteral(R"(xdg_surface@%1\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))").arg(xdgSurface));
    const QRegularExpressionMatch inside =
        lastMatch(log, QStringLiteral(R"(xdg_toplevel@\d+\.set_min_size\((\d+), (\d+)\))"));
    const QStringList on = outputsOn(log, wlSurface);
    if (!geometry.hasMatch() || on.isEmpty()) {
        *why = QStringLiteral("no window geometry or output in the log: ") + log.right(2000);
        return false;
    }
    if (on.size() > 1) {
        *why = QStringLiteral("the window is on %1 outputs at once").arg(on.size());
        return false;
    }
    auto story = QRegularExpression(QStringLiteral(R"((xdg_surface@%1\.set_window_geometry\([^)]*\)|wl_surface@%2\.(?:enter|leave)\([^)]*\)))")
                                        .arg(xdgSurface, wlSurface))
                     .globalMatch(log);
    QString previous;
    while (story.hasNext()) {
        const QString step = story.next().captured(1).section(QLatin1Char('.'), 1);
        if (step != previous)
            shown->story += step + QLatin1Char(' ');
        previous = step;
    }
    shown->geometry = QSize(geometry.captured(1).toInt(), geometry.captured(2).toInt());
    shown->inside = inside.hasMatch() ? QSize(inside.captured(1).toInt(), inside.captured(2).toInt()) : QSize();
    shown->drawn = drawnSize(log, wlSurface);
    // The output as the compositor announced it on the program's first
    // connection: its place and mode in device pixels, its scale.
    const QString output = on.first();
    const QRegularExpressionMatch place = firstMatch(
        log, QStringLiteral(R"(wl_output@%1\.geometry\((-?\d+), (-?\d+),)").arg(output));
    const QRegularExpressionMatch mode = firstMatch(
        log, QStringLiteral(R"(wl_output@%1\.mode\(\d+, (\d+), (\d+),)").arg(output));
    const QRegularExpressionMatch scale = firstMatch(log, QStringLiteral(R"(wl_output@%1\.scale\((\d+)\))").arg(output));
    if (!place.hasMatch() || !mode.hasMatch()) {
        *why = QStringLiteral("output %1 not in the log").arg(output);
        return false;
    }
    shown->output.rect = QRect(place.captured(1).toInt(), place.captured(2).toInt(), mode.captured(1).toInt(),
                               mode.captured(2).toInt());
    shown->output.scale = scale.hasMatch() ? scale.captured(1).toInt() : 1;
    return true;
}

// Ends a client and waits until the screen is empty again.
void closeAndWait(Client &client, const QImage &empty)
{
    client.stop();
    QElapsedTimer t;
    t.start();
    while (changed(empty, stillScreen(1000)).isValid() && t.elapsed() < 5000)
        QThread::msleep(50);
}

// The pointer on the screen, where mutter places new windows: the X
// pointer moved by XTest, which the nested compositor follows.
void pointerTo(int x, int y)
{
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("-1"), QStringLiteral("-1")});
    QThread::msleep(100);
}

QString displayConfig(const QString &method, const QStringList &args = {})
{
    return run(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                    QStringLiteral("--dest"), QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                                    QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                                    QStringLiteral("--method"),
                                                    QStringLiteral("org.gnome.Mutter.DisplayConfig.") + method}
                                            + args);
}

// Makes monitor `chosen` (from the left) the primary one, as the display
// settings do, keeping every monitor's place, mode and scale. mutter keeps
// the monitor it last placed a window on until its monitors change: this
// and the pointer on it make it the one the next window goes to.
bool choosePrimary(int chosen, QString *why)
{
    const QString state = displayConfig(QStringLiteral("GetCurrentState"));
    const QRegularExpressionMatch serial = QRegularExpression(QStringLiteral(R"(^\(uint32 (\d+),)")).match(state);
    // Each logical monitor: x, y, scale, transform, primary, its connector.
    auto monitors = QRegularExpression(QStringLiteral(
        R"(\((-?\d+), (-?\d+), ([\d.]+), (?:uint32 )?\d+, (?:true|false), \[\('([^']+)')")).globalMatch(state);
    QStringList logical;
    int index = 0;
    while (monitors.hasNext()) {
        const QRegularExpressionMatch m = monitors.next();
        const QRegularExpressionMatch mode = QRegularExpression(
            QStringLiteral(R"(\(\('%1', [^)]*\), \[\('([^']+)')").arg(QRegularExpression::escape(m.captured(4)))).match(state);
        if (!mode.hasMatch())
            break;
        logical << QStringLiteral("(%1, %2, %3, 0, %4, [('%5', '%6', {})])")
                       .arg(m.captured(1), m.captured(2), m.captured(3))
                       .arg(index == chosen ? QStringLiteral("true") : QStringLiteral("false"), m.captured(4), mode.captured(1));
        ++index;
    }
    if (!serial.hasMatch() || logical.size() < 2) {
        *why = QStringLiteral("no monitors from DisplayConfig: ") + state;
        return false;
    }
    int status = 0;
    const QString out = run(QStringLiteral("gdbus"),
                            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                             QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("--object-path"),
                             QStringLiteral("/org/gnome/Mutter/DisplayConfig"), QStringLiteral("--method"),
                             QStringLiteral("org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig"), serial.captured(1),
                             QStringLiteral("1"), QLatin1Char('[') + logical.join(QStringLiteral(", ")) + QLatin1Char(']'),
                             QStringLiteral("{}")},
                            &status);
    if (status != 0) {
        *why = QStringLiteral("ApplyMonitorsConfig failed: ") + out;
        return false;
    }
    return true;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

class TestE2eWaylandPlace : public QObject {
    Q_OBJECT
private slots:
    void opensWhereGnomePlacesAWindowOfItsSize();
    void fitsTheMonitorItIsShownOn();
};

void TestE2eWaylandPlace::opensWhereGnomePlacesAWindowOfItsSize()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under with-mutter.sh --wayland");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    pointerTo(screen.width() - 20, screen.height() - 20);
    const QImage empty = paintedScreen();

    const int starts = 4;
    QList<QRect> places;
    QSize geometry;
    for (int start = 1; start <= starts; ++start) {
        Client app(XApp::exe());
        Shown shown;
        QString why;
        QVERIFY2(show(app, empty, &shown, &why), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(why)));
        qInfo("start %d: %s on the screen; window geometry %dx%d", start, qPrintable(describe(shown.onScreen)),
              shown.geometry.width(), shown.geometry.height());
        QCOMPARE(shown.onScreen.size(), shown.geometry);
        places << shown.onScreen;
        geometry = shown.geometry;
        closeAndWait(app, empty);
    }

    Client gtk(QStringLiteral("/usr/bin/python3"),
               {QFINDTESTDATA("gtk-window.py"), QString::number(geometry.width()), QString::number(geometry.height())});
    Shown peer;
    QString why;
    QVERIFY2(show(gtk, empty, &peer, &why), qPrintable(QStringLiteral("the GTK window: ") + why));
    qInfo("a GTK 3 window of that size: %s", qPrintable(describe(peer.onScreen)));
    QCOMPARE(peer.onScreen.size(), geometry);
    closeAndWait(gtk, empty);
    for (int start = 1; start <= starts; ++start)
        QVERIFY2((places[start - 1].topLeft() - peer.onScreen.topLeft()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("start %1 at %2,%3, where a GTK 3 window goes to %4,%5")
                                .arg(start).arg(places[start - 1].x()).arg(places[start - 1].y())
                                .arg(peer.onScreen.x()).arg(peer.onScreen.y())));
}

void TestE2eWaylandPlace::fitsTheMonitorItIsShownOn()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under with-mutter.sh --wayland MODE 1,2");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int monitors = 2;
    const int monitorWidth = screen.width() / monitors;
    const int starts = 4;
    for (int start = 0; start < starts; ++start) {
        const int pointerOn = (start + 1) % monitors;
        pointerTo(pointerOn * monitorWidth + monitorWidth - 20, screen.height() - 20);
        QString why;
        QVERIFY2(choosePrimary(pointerOn, &why), qPrintable(why));
        const QImage empty = paintedScreen();
        Client app(XApp::exe());
        Shown shown;
        QVERIFY2(show(app, empty, &shown, &why), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(why)));
        // The log may go quiet before the window is fitted to its output,
        // where the compositor tells late (the fallback after the show): the
        // picture then differs from the log's last size; all read again.
        if (std::abs(shown.onScreen.width() - shown.geometry.width() * shown.output.scale) > shown.output.scale) {
            QThread::msleep(700);
            QVERIFY2(show(app, empty, &shown, &why), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(why)));
        }
        const Output &out = shown.output;
        const QSize room = out.rect.size() / out.scale;
        qInfo("start %d, pointer on monitor %d: shown on the output %s at scale %d (room %dx%d) at %s; "
              "window %dx%d, %dx%d with its decoration",
              start, pointerOn, qPrintable(describe(out.rect)), out.scale, room.width(), room.height(),
              qPrintable(describe(shown.onScreen)), shown.inside.width(), shown.inside.height(),
              shown.geometry.width(), shown.geometry.height());
        // Fitted to that output...
        QVERIFY2(shown.geometry.width() <= room.width() && shown.geometry.height() <= room.height(),
                 qPrintable(QStringLiteral("start %1: bigger than the output's room: %2").arg(start).arg(shown.story)));
        // As designed where the room holds it (its shape, title bar and all,
        // is the fit test's), else as big as the room lets it be.
        if (room.width() >= 1067 + 40 && room.height() >= 659 + 80)
            QVERIFY2(shown.inside.width() == 1067,
                     qPrintable(QStringLiteral("start %1: not as designed: %2").arg(start).arg(shown.story)));
        else
            QVERIFY2(shown.geometry.height() >= room.height() - 2 || shown.geometry.width() >= room.width() - 2,
                     qPrintable(QStringLiteral("start %1: smaller than the room needs: %2").arg(start).arg(shown.story)));
        // The compositor was told the size the window is drawn at: refitted
        // while a frame callback was late, Qt 6.4 drew the new size and left
        // mutter the old window geometry (told 814x540, drawn 1067x696).
        QVERIFY2(shown.drawn == shown.geometry,
                 qPrintable(QStringLiteral("start %1: drawn at %2x%3, while the window geometry mutter was last told "
                                           "is %4x%5: %6")
                                .arg(start).arg(shown.drawn.width()).arg(shown.drawn.height())
                                .arg(shown.geometry.width()).arg(shown.geometry.height()).arg(shown.story)));
        // ...and shown at that size, on that output alone. Where mutter
        // places it is its own affair: on a scaled output it places a new
        // window at its unscaled size and then scales it about its top left
        // corner, so a GTK 3 window of this size runs off its bottom edge
        // too; the screen cuts the window there.
        // The compositor's picture may come a little after the program's
        // request on a busy machine; a size it kept is kept for good.
        auto showsGeometry = [&](const QRect &r) {
            const bool cut = r.bottom() >= screen.height() - 1;
            return std::abs(r.width() - shown.geometry.width() * out.scale) <= out.scale
                && (cut ? r.height() <= shown.geometry.height() * out.scale + out.scale
                        : std::abs(r.height() - shown.geometry.height() * out.scale) <= out.scale);
        };
        if (!showsGeometry(shown.onScreen))
            shown.onScreen = pollUntil([&] { return changed(empty, stillScreen()); }, showsGeometry, 3000);
        const bool cut = shown.onScreen.bottom() >= screen.height() - 1;
        QVERIFY2(shown.onScreen.left() >= out.rect.left() && shown.onScreen.right() <= out.rect.right()
                     && out.rect.contains(shown.onScreen.topLeft()),
                 qPrintable(QStringLiteral("start %1: %2 is not on the output %3 alone").arg(start)
                                .arg(describe(shown.onScreen), describe(out.rect))));
        QVERIFY2(std::abs(shown.onScreen.width() - shown.geometry.width() * out.scale) <= out.scale
                     && (cut ? shown.onScreen.height() <= shown.geometry.height() * out.scale + out.scale
                             : std::abs(shown.onScreen.height() - shown.geometry.height() * out.scale) <= out.scale),
                 qPrintable(QStringLiteral("start %1: shown at %2, not at the window's size: %3").arg(start)
                                .arg(describe(shown.onScreen), shown.story)));
        closeAndWait(app, empty);
    }
}

QTEST_MAIN(TestE2eWaylandPlace)
#include "tst_e2e_wayland_place.moc"
