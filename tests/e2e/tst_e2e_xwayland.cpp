// The program as an X client of weston's XWayland (with-weston.sh
// --xwayland), by real keys into the outer X server that weston is nested
// in: a box closed with Return, then Esc after a pause a user might make.
// Esc must end the program every time; a key lost after the box fails.
#include "weston.h"

#include <QTest>

using namespace sapienta::e2e;

namespace {

QString xwaylandDisplay()
{
    return qEnvironmentVariable("SAPIENTA_XWAYLAND_DISPLAY");
}

// xdotool on the XWayland server, where the program's windows are.
QString xdotoolInside(const QStringList &args)
{
    return run(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + xwaylandDisplay(), QStringLiteral("xdotool")} + args);
}

// A box over the window changes at least this many pixels of the screen.
constexpr int kBoxPixels = 20000;

bool waitForBox(const QImage &before, int timeoutMs = 5000)
{
    return pollUntil([&] { return differingPixels(grabScreen(), before) >= kBoxPixels; }, [](bool b) { return b; },
                     timeoutMs);
}

} // namespace

class TestE2eXWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escAfterClosingABoxEndsTheProgram_data();
    void escAfterClosingABoxEndsTheProgram();
};

void TestE2eXWayland::initTestCase()
{
    QVERIFY2(underWeston() && !xwaylandDisplay().isEmpty(), "run under with-xvfb.sh with-weston.sh --xwayland");
}

void TestE2eXWayland::escAfterClosingABoxEndsTheProgram_data()
{
    QTest::addColumn<int>("pauseMs"); // between Return and Esc
    QTest::newRow("Esc at once") << 0;
    QTest::newRow("Esc after 0.3 s") << 300;
    QTest::newRow("Esc after 1 s") << 1000;
}

void TestE2eXWayland::escAfterClosingABoxEndsTheProgram()
{
    QFETCH(int, pauseMs);
    for (int round = 1; round <= 2; ++round) {
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xwaylandDisplay());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY")); // as an X program, through XWayland
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(dir.path());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(XApp::exe(), {});
        QVERIFY(app.waitForStarted(10000));
        // Its window, once it has the keyboard.
        const QString window = pollUntil(
            [&] {
                const QString ids = xdotoolInside({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--pid"), QString::number(app.processId())});
                const QString last = ids.split(QLatin1Char('\n')).last();
                return !last.isEmpty() && xdotoolInside({QStringLiteral("getwindowfocus")}) == last ? last : QString();
            },
            [](const QString &id) { return !id.isEmpty(); }, 15000);
        QVERIFY2(!window.isEmpty(), "no window with the keyboard");

        const QImage before = stillScreen();
        WestonApp::keys({QStringLiteral("alt+a")});
        QVERIFY2(waitForBox(before), "no About box on the screen");
        QThread::msleep(150); // as a reader would: the box is there, then the keys
        WestonApp::keys({QStringLiteral("Return")});
        QThread::msleep(static_cast<unsigned long>(pauseMs));
        WestonApp::keys({QStringLiteral("Escape")});
        const bool ended = app.waitForFinished(2000);
        if (!ended) {
            app.kill();
            app.waitForFinished(3000);
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("round %1: Esc after the box did not end the program").arg(round)));
        QCOMPARE(app.exitCode(), 0);
    }
}

int main(int argc, char *argv[])
{
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eXWayland test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_xwayland.moc"
