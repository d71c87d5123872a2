// The window's title bar on a Wayland desktop, under the compositor the test
// is given (with-mutter.sh --wayland, with-weston.sh, with-kwin.sh). Where
// the compositor draws none (mutter, weston) the program draws GNOME's: the
// screen shows it above the window's menu, crisp at the output's scale; a
// double click and a click beside the buttons maximize nothing; a drag moves
// the window through the compositor; the minimize button minimizes and the
// close button ends the program with status 0, the About box open inside
// the window below the bar. Where the compositor draws one (KWin) the
// program draws none. Either way it binds no GPU buffer protocol and loads
// no GPU driver. What the program asked for is read from its own protocol
// log (WAYLAND_DEBUG); what shows, from the nesting X server's pixels; the
// pointer is the X server's, which the compositor follows. A screen reader
// (read through pyatspi on an accessibility bus of the test's own) names the
// window as everywhere and finds the bar's two buttons by name.
//   SAPIENTA_TITLE_BAR=program|compositor: who should draw it.
#include "xapp.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace sapienta::e2e;

namespace {

// GNOME's title bar as the program draws it.
constexpr int kBarHeight = kOwnTitleBarHeight;
const QRgb kBorder = qRgb(0xbf, 0xb8, 0xb1);    // its last row, active
const QRgb kGlyph = qRgb(0x2e, 0x34, 0x36);     // title and button glyphs, active

// A screen grabbed, kept as ROW-NAME.png where SAPIENTA_SCREENSHOT_DIR names
// a folder, for a person to look at.
void keepScreenshot(const QImage &screen, const char *name)
{
    const QString dir = qEnvironmentVariable("SAPIENTA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        screen.save(QDir(dir).filePath(
            QStringLiteral("%1-%2.png").arg(qEnvironmentVariable("SAPIENTA_TEST_ROW"), QLatin1String(name))));
}

// The program, with its protocol log.
class LoggedApp {
public:
    ~LoggedApp() { kill(); }

    bool start(const QStringList &extraEnvironment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &setting : extraEnvironment)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        env.remove(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"));
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_dir.path());
        m_proc.setStandardErrorFile(m_dir.filePath(QStringLiteral("protocol.log")));
        m_proc.start(XApp::exe(), {});
        return m_proc.waitForStarted(10000);
    }

    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("protocol.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The last match of `pattern` in the log, waiting up to `timeoutMs` for one.
    QRegularExpressionMatch waitFor(const QString &pattern, int timeoutMs = 10000) const
    {
        const QRegularExpression re(pattern);
        return pollUntil(
            [&] { return lastMatch(log(), re); },
            [](const QRegularExpressionMatch &m) { return m.hasMatch(); }, timeoutMs);
    }

    // The GPU driver's libraries the process has loaded (an EGL vendor
    // library, a DRI driver): none where it started no EGL.
    QStringList gpuLibraries() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_proc.processId()));
        QStringList found;
        if (!maps.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no maps)")};
        static const QRegularExpression gpu(QStringLiteral(R"([^/\s]*(libEGL_[^/\s]*|_dri\.so)[^/\s]*)"));
        for (auto it = gpu.globalMatch(QString::fromUtf8(maps.readAll())); it.hasNext();) {
            const QString library = it.next().captured(0);
            if (!found.contains(library))
                found << library;
        }
        return found;
    }

    qint64 pid() const { return m_proc.processId(); }

    int waitForExit(int timeoutMs)
    {
        if (!m_proc.waitForFinished(timeoutMs))
            return -1;
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -2;
    }

    void kill()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
};

// Where the window is on the screen and at what scale, in X pixels.
struct Shown {
    int scale = 1;
    int width = 0; // the window's, logical
    int height = 0;
    QPoint barTop; // the bar's top left corner on the screen
    bool found = false;

    QPoint at(int x, int y) const { return barTop + QPoint(x * scale, y * scale); }
    QRect rect() const { return QRect(barTop, QSize(width * scale, height * scale)); }
};

// The window's size and scale from the log, then its bar on the screen: the
// bar's last row is a run of its border colour as wide as the window.
Shown findBar(const LoggedApp &app, const QImage &screen)
{
    Shown s;
    const QRegularExpressionMatch scale = app.waitFor(QStringLiteral(R"(wl_output@\d+\.scale\((\d+)\))"), 0);
    s.scale = scale.hasMatch() ? scale.captured(1).toInt() : 1;
    const QRegularExpressionMatch geometry =
        app.waitFor(QStringLiteral(R"(xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))"), 0);
    s.width = geometry.hasMatch() ? geometry.captured(1).toInt() : 0;
    s.height = geometry.hasMatch() ? geometry.captured(2).toInt() : 0;
    const int run = s.width * s.scale;
    for (int y = 0; run > 0 && y < screen.height() && !s.found; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        int length = 0;
        for (int x = 0; x < screen.width(); ++x) {
            length = (row[x] & 0xffffff) == (kBorder & 0xffffff) ? length + 1 : 0;
            if (length == run) {
                s.barTop = QPoint(x - run + 1, y - (kBarHeight - 1) * s.scale);
                s.found = true;
                break;
            }
        }
    }
    return s;
}

// The screen once the bar shows where `done` wants it (a compositor fades
// new windows in and moves them a frame later), or the last one seen.
template <typename Done>
QImage screenWithBar(const LoggedApp &app, const char *name, Shown *shown, Done done, int timeoutMs = 5000)
{
    // Still, too: the same twice in a row, 100 ms apart.
    QImage last;
    QImage screen = pollUntil(
        [&] {
            QThread::msleep(100);
            QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            *shown = findBar(app, now);
            std::swap(now, last);
            return now;
        },
        [&](const QImage &previous) { return shown->found && done(*shown) && previous == last; }, timeoutMs);
    screen = last;
    keepScreenshot(screen, name);
    return screen;
}

QImage screenWithBar(const LoggedApp &app, const char *name, Shown *shown)
{
    return screenWithBar(app, name, shown, [](const Shown &) { return true; }, 3000);
}

int glyphPixels(const QImage &screen, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (screen.pixel(x, y) & 0xffffff) == (kGlyph & 0xffffff);
    return n;
}

// The X pointer to `at` in the window `shown`, and true once the program has
// heard of it: the compositor's pointer follows the X server's only as its
// events come in, and one that was over the window as it mapped may reach it
// only once it has left it.
bool pointTo(const LoggedApp &app, const Shown &shown, const QPoint &at)
{
    auto pointerEvents = [&] {
        return static_cast<int>(app.log().count(QRegularExpression(QStringLiteral(R"(\] wl_pointer@\d+\.(enter|motion))"))));
    };
    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
    QPoint outside = at;
    for (const QPoint &corner : {screen.topRight(), screen.bottomRight(), screen.bottomLeft(), screen.topLeft()})
        if (!shown.rect().contains(corner))
            outside = corner;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int before = pointerEvents();
        if (attempt > 0) {
            xdotool({QStringLiteral("mousemove"), QString::number(outside.x()), QString::number(outside.y())});
            QThread::msleep(50);
        }
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        if (pollUntil(pointerEvents, [&](int n) { return n > before; }, 1000) > before)
            return true;
    }
    return false;
}

// The pointer off where the window may open: one that is over it as it maps
// may not reach it in weston until it leaves again. Weston's own pointer
// can stand apart from the X server's, where it missed a move; a move to
// two opposite corners brings both to the same place, held by the edges.
void parkPointer()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (const QPoint &p : {QPoint(0, 0), QPoint(screen.width() - 1, screen.height() - 1), QPoint(2, 300)}) {
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(50);
    }
}

bool click(const LoggedApp &app, const Shown &shown, const QPoint &at, int repeat = 1)
{
    if (!pointTo(app, shown, at))
        return false;
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    return true;
}

QString bound(const QString &log, const char *interface)
{
    return QRegularExpression(QStringLiteral(R"(wl_registry@\d+\.bind\(\d+, "%1")").arg(QLatin1String(interface)))
                   .match(log)
                   .hasMatch()
               ? QString::fromLatin1(interface)
               : QString();
}

} // namespace

class TestE2eTitleBar : public QObject {
    Q_OBJECT
private slots:
    void theBarIsDrawnByWhoeverShould();
    void aScreenReaderReachesItsButtons();
};

void TestE2eTitleBar::theBarIsDrawnByWhoeverShould()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under a Wayland compositor's wrapper");
    const bool own = qEnvironmentVariable("SAPIENTA_TITLE_BAR") == QLatin1String("program");
    parkPointer();
    LoggedApp app;
    QVERIFY(app.start());
    QVERIFY2(app.waitFor(QStringLiteral(R"(wl_keyboard@\d+\.enter\()")).hasMatch(), "the window got no focus");
    QVERIFY(app.waitFor(QStringLiteral(R"(-> wl_surface@\d+\.attach\(wl_buffer)")).hasMatch());
    // Painted with the CPU into shared memory: no GPU buffer protocol, no
    // EGL started (Mesa's software driver where there is no GPU).
    QCOMPARE(bound(app.log(), "zwp_linux_dmabuf_v1"), QString());
    QCOMPARE(bound(app.log(), "wl_drm"), QString());
    QCOMPARE(app.gpuLibraries(), QStringList());

    Shown shown;
    if (!own) {
        QVERIFY2(app.waitFor(QStringLiteral(R"(zxdg_toplevel_decoration_v1@\d+\.configure\(2\))"), 3000).hasMatch(),
                 "the compositor was not left to draw the title bar");
        QThread::msleep(500); // shown
        screenWithBar(app, "compositor", &shown, [](const Shown &) { return true; }, 0);
        QVERIFY2(!shown.found, "the program drew a title bar of its own under the compositor's");
        return;
    }
    QImage screen = screenWithBar(app, "opened", &shown);

    QVERIFY2(shown.found, "no title bar of the program's on the screen");
    qInfo("bar at %d,%d, window %d wide at scale %d", shown.barTop.x(), shown.barTop.y(), shown.width, shown.scale);
    const int s = shown.scale;
    // GNOME's look: a grey gradient (weston may put its panel over the top
    // rows), and the title's bold glyphs in its middle.
    const QColor low = screen.pixelColor(shown.at(shown.width / 2, 34));
    QVERIFY2(std::abs(low.red() - 0xda) <= 3 && std::abs(low.green() - 0xd6) <= 3 && std::abs(low.blue() - 0xd2) <= 3,
             qPrintable(low.name()));
    QVERIFY(glyphPixels(screen, QRect(shown.at(shown.width / 4, 8), shown.at(3 * shown.width / 4, 28))) > 100 * s);
    // Two buttons, minimize and close, each an 8-pixel glyph in a 28-pixel
    // round button at the right; nothing beside them where a maximize
    // button could be. Crisp at every scale: the minimize bar's rows are
    // all of the glyph's colour, 8 by 2 pixels at the output's scale.
    const QRect minimizeBar(shown.at(shown.width - 56, 20), QSize(8 * s, 2 * s));
    QCOMPARE(glyphPixels(screen, minimizeBar), minimizeBar.width() * minimizeBar.height());
    QCOMPARE(glyphPixels(screen, minimizeBar.adjusted(-s, -s, s, s)), minimizeBar.width() * minimizeBar.height());
    QVERIFY(glyphPixels(screen, QRect(shown.at(shown.width - 22, 14), QSize(8 * s, 8 * s))) >= 8 * s);
    QCOMPARE(glyphPixels(screen, QRect(shown.at(shown.width - 100, 4), shown.at(shown.width - 67, 32))), 0);
    // The menu bar below it, the passage below that: the window's own.
    QVERIFY(app.log().contains(QStringLiteral("set_title(\"                                       God's")));

    // A double click on the title, a click where a third button would be.
    if (!click(app, shown, shown.at(shown.width / 2 - 200, 18), 2)) {
        for (const QString &line : app.log().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("wl_pointer")) && !line.contains(QLatin1String("frame")))
                qInfo("%s", qPrintable(line));
        QFAIL("the pointer never reached the window");
    }
    QVERIFY(click(app, shown, shown.at(shown.width - 86, 18)));
    // A drag on the bar: the compositor moves the window with the pointer.
    // The first step passes the drag distance and hands the move over. The
    // compositor moves the window only as the pointer moves once it has the
    // request (from where the button went down), so on a busy machine a
    // drag already over by then would move nothing: the rest of the drag
    // comes after it.
    const QPoint from = shown.at(120, 18);
    const QPoint start = QPoint(6, 4) * s;
    const QPoint by(60, 40);
    QVERIFY(pointTo(app, shown, from));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QThread::msleep(40);
    xdotool({QStringLiteral("mousemove"), QString::number((from + start).x()), QString::number((from + start).y())});
    if (!app.waitFor(QStringLiteral(R"(-> xdg_toplevel@\d+\.move\()"), 3000).hasMatch()) {
        for (const QString &line : app.log().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("wl_pointer")) && !line.contains(QLatin1String("frame")))
                qInfo("%s", qPrintable(line));
        QFAIL("the drag did not hand the move to the compositor");
    }
    QThread::msleep(200);
    for (int step = 1; step <= 4; ++step) {
        QThread::msleep(40);
        const QPoint p = from + start + (by - start) * step / 4;
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }
    QThread::msleep(100);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // Off the bar, which the pointer would hide in part.
    xdotool({QStringLiteral("mousemove"), QString::number(from.x() + by.x()), QString::number(from.y() + by.y() + 150 * s)});
    Shown moved;
    screen = screenWithBar(app, "moved", &moved,
                           [&](const Shown &now) { return (now.barTop - shown.barTop - by).manhattanLength() <= 4 * s; });
    QVERIFY2(!app.log().contains(QStringLiteral("set_maximized")), "a click or a double click maximized the window");
    QVERIFY(moved.found);
    qInfo("moved to %d,%d", moved.barTop.x(), moved.barTop.y());
    QVERIFY2((moved.barTop - shown.barTop - by).manhattanLength() <= 4 * s, "the window did not follow the drag");

    // Minimize.
    QVERIFY(click(app, moved, moved.at(moved.width - 52, 18)));
    QVERIFY2(app.waitFor(QStringLiteral(R"(-> xdg_toplevel@\d+\.set_minimized\(\))"), 3000).hasMatch(),
             "the minimize button did not minimize");
    QVERIFY(!app.log().contains(QStringLiteral("set_maximized")));
    app.kill();

    // Close, with the About box open inside the window: the box shades the
    // window below the bar, the bar stays as it was, and the program ends
    // with status 0.
    parkPointer();
    LoggedApp second;
    QVERIFY(second.start());
    QVERIFY(second.waitFor(QStringLiteral(R"(wl_keyboard@\d+\.enter\()")).hasMatch());
    QVERIFY(second.waitFor(QStringLiteral(R"(-> wl_surface@\d+\.attach\(wl_buffer)")).hasMatch());
    Shown again;
    screen = screenWithBar(second, "second", &again);
    QVERIFY(again.found);
    const QPoint menuBar = again.at(again.width - 10, kBarHeight + 6);
    const int lightBefore = qGray(screen.pixel(menuBar));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+a")});
    Shown withBox;
    screen = screenWithBar(second, "about", &withBox, [&](const Shown &) {
        return qGray(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(menuBar)) < lightBefore - 40;
    });
    QVERIFY2(qGray(screen.pixel(menuBar)) < lightBefore - 40, "the About box did not open");
    QVERIFY2(withBox.found && withBox.barTop == again.barTop, "the box shaded the title bar");
    QVERIFY(click(second, again, again.at(again.width - 18, 18)));
    QCOMPARE(second.waitForExit(5000), 0);
}

void TestE2eTitleBar::aScreenReaderReachesItsButtons()
{
    if (qEnvironmentVariable("SAPIENTA_TITLE_BAR") != QLatin1String("program"))
        QSKIP("the compositor draws the title bar");
    // A session bus and an accessibility bus of the test's own.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted());
    QVERIFY(bus.waitForReadyRead(10000));
    const QByteArray address = bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess launcher;
    launcher.start(QStringLiteral(SAPIENTA_AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
    QVERIFY(launcher.waitForStarted());
    const QString python = QStringLiteral("/usr/bin/python3"); // the one with python3-pyatspi
    const QString probe = QStringLiteral(SAPIENTA_A11Y_PROBE);
    int code = -1;
    run(python, {probe, QStringLiteral("ready")}, &code, 15000);
    QCOMPARE(code, 0);

    LoggedApp app;
    QVERIFY(app.start({QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + QString::fromLatin1(address),
                       QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}));
    QVERIFY(app.waitFor(QStringLiteral(R"(-> wl_surface@\d+\.attach\(wl_buffer)")).hasMatch());
    const QString out = run(python, {probe, QStringLiteral("tree"), QString::number(app.pid())}, &code, 20000);
    const QJsonObject tree = QJsonDocument::fromJson(out.toUtf8()).object();
    QVERIFY2(code == 0 && !tree.contains(QStringLiteral("error")), qPrintable(out));
    // Named as without the bar, by the program; the bar's buttons by what
    // they do, and nothing else of it is a button.
    QCOMPARE(tree.value(QStringLiteral("frames")).toArray(), QJsonArray({QStringLiteral("Sapienta")}));
    QCOMPARE(tree.value(QStringLiteral("buttons")).toArray(),
             QJsonArray({QStringLiteral("Minimize"), QStringLiteral("Close")}));
    app.kill();
    for (QProcess *p : {&launcher, &bus}) {
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
    }
}

int main(int argc, char *argv[])
{
    // The test reads the nesting X server's pixels: an X client itself.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestE2eTitleBar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_titlebar.moc"
