// The program as a native Wayland client in weston, by real keys: rounds of
// start, draw, save, a box (About or the failed-save message) closed with
// Return and Esc straight after it. Esc must end the program at once: a key
// lost after the box closed, or a process that stays after its window went,
// fails the round, the latter with the process's stacks.
#include "reliability.h"
#include "weston.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace sapienta::e2e;

namespace {

// A box over the window changes at least this many pixels of the screen
// (About is about 480x220); the panel's clock and the cursor change far fewer.
constexpr int kBoxPixels = 20000;

bool waitForSize(const WestonApp &app, qsizetype size)
{
    QElapsedTimer t;
    t.start();
    while (app.savedBytes().size() < size && t.elapsed() < 5000)
        QThread::msleep(10);
    return app.savedBytes().size() == size;
}

// Waits until a box is on the screen: the screen differs from `before` by a box's worth.
bool waitForBox(const QImage &before, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (differingPixels(grabScreen(), before) >= kBoxPixels)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TestE2eWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escStraightAfterABoxEndsTheProgramEveryTime();
    void theWindowFitsTheOutput();
    void onlyAWaylandDisplayIsEnough();
};

void TestE2eWayland::initTestCase()
{
    QVERIFY2(underWeston(), "run under with-xvfb.sh with-weston.sh");
}

void TestE2eWayland::escStraightAfterABoxEndsTheProgramEveryTime()
{
    constexpr int kRounds = 6;
    QList<qint64> exits;
    for (int round = 0; round < kRounds; ++round) {
        const bool failedSave = round % 2 == 1;
        const QString what = QStringLiteral("round %1 (%2)").arg(round + 1).arg(failedSave ? "failed save" : "About");
        WestonApp app;
        if (failedSave) // a folder where the file would go: the save fails and says so
            QVERIFY(QDir(app.workDir()).mkdir(QStringLiteral("Sapienta.txt")));
        QVERIFY2(app.start(), qPrintable(what + ": no window with the keyboard"));
        QCOMPARE(app.title(), kCaption);

        // Keys reach the window: a draw changes its title.
        WestonApp::keys({QStringLiteral("n")});
        const QString drawn = app.waitForTitleChange(kCaption);
        const int k = drawnIndex(drawn);
        QVERIFY2(k != 0, qPrintable(what + ": title " + drawn));

        QImage before;
        if (failedSave) {
            before = stillScreen();
            WestonApp::keys({QStringLiteral("s")});
        } else {
            WestonApp::keys({QStringLiteral("s")});
            const QByteArray entry = savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(k)));
            QVERIFY2(waitForSize(app, entry.size()), qPrintable(what + ": nothing saved"));
            QCOMPARE(app.savedBytes(), entry);
            before = stillScreen();
            WestonApp::keys({QStringLiteral("alt+a")});
        }
        QVERIFY2(waitForBox(before), qPrintable(what + ": no box on the screen"));
        QThread::msleep(150); // as a reader would: the box is there, then the keys
        QVERIFY(app.running());

        // Return closes the box, Esc right behind it ends the program.
        QElapsedTimer t;
        t.start();
        WestonApp::keys({QStringLiteral("Return"), QStringLiteral("Escape")});
        const int status = app.waitForExit(3000);
        if (status == -1) {
            const bool gone = app.windowGone();
            const QString stacks = stacksOf(app.pid());
            QFAIL(qPrintable(what + (gone ? QStringLiteral(": the window is gone, the process stays. Its stacks:\n")
                                          : QStringLiteral(": Esc after the box did not end the program. Its stacks:\n"))
                             + stacks));
        }
        exits << t.elapsed();
        QCOMPARE(status, 0);
        // The compositor logs the request when it gets to it.
        QVERIFY2(pollUntil([&] { return app.windowGone(); }, [](bool gone) { return gone; }, 2000),
                 qPrintable(what + ": ended without closing its window"));
    }
    std::sort(exits.begin(), exits.end());
    qInfo("Return+Esc to the end of the process: %lld ms median, %lld ms at most", exits.at(exits.size() / 2),
          exits.last());
    // A fraction of a second, every time; the keys themselves take some 30 ms.
    QVERIFY2(exits.last() < 1000, qPrintable(QStringLiteral("%1 ms").arg(exits.last())));
}

void TestE2eWayland::onlyAWaylandDisplayIsEnough()
{
    // Neither DISPLAY nor a platform named: WAYLAND_DISPLAY alone takes the
    // program to the compositor.
    WestonApp app;
    app.onlyWaylandDisplay();
    QVERIFY2(app.start(), "no Wayland window with the keyboard");
    QCOMPARE(app.title(), kCaption);
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(5000), 0);
}

void TestE2eWayland::theWindowFitsTheOutput()
{
    // The output's size in the compositor's logical pixels: the X screen it
    // fills, over its scale (with-weston.sh --scale).
    WestonApp app;
    QVERIFY(app.start());
    // On Wayland the window fits itself again once shown, when its decoration
    // is known: read the log once both sizes are there and it has been quiet.
    QString log;
    QElapsedTimer quiet, waited;
    quiet.start();
    waited.start();
    while (waited.elapsed() < 5000) {
        const QString now = app.clientLog();
        if (now != log) {
            log = now;
            quiet.restart();
        } else if (quiet.elapsed() >= 300 && log.contains(QLatin1String(".set_min_size("))
                   && log.contains(QLatin1String(".set_window_geometry("))) {
            break;
        }
        QThread::msleep(20);
    }
    const QRegularExpressionMatch scaleEvent =
        QRegularExpression(QStringLiteral(R"(ev wl_output@\d+\.scale\((\d+)\))")).match(log);
    const int scale = scaleEvent.hasMatch() ? scaleEvent.captured(1).toInt() : 1;
    const QSize output = QGuiApplication::primaryScreen()->geometry().size() / scale;

    // The window's own size (fixed: its minimum, less the title bar it draws
    // itself in weston) and with its decoration.
    const QRegularExpressionMatch size = lastMatch(log, QStringLiteral(R"(xdg_toplevel@\d+\.set_min_size\((\d+), (\d+)\))"));
    const QRegularExpressionMatch outer =
        lastMatch(log, QStringLiteral(R"(xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))"));
    QVERIFY(size.hasMatch() && outer.hasMatch());
    const QSize window(size.captured(1).toInt(), size.captured(2).toInt() - kOwnTitleBarHeight);
    const QSize decorated(outer.captured(1).toInt(), outer.captured(2).toInt());
    qInfo("output %dx%d at scale %d: window %dx%d, %dx%d with its decoration", output.width(), output.height(),
          scale, window.width(), window.height(), decorated.width(), decorated.height());

    QVERIFY2(decorated.width() <= output.width() && decorated.height() <= output.height(),
             "the window with its decoration is bigger than the output");
    const double golden = (std::sqrt(5.0) + 1.0) / 2.0;
    QVERIFY(std::abs(window.width() / golden - window.height()) <= 0.5);
    const QSize design(1067, 659);
    const QSize frame = decorated - window;
    if (output.width() >= design.width() + frame.width() && output.height() >= design.height() + frame.height())
        QCOMPARE(window, design);
    else
        QVERIFY(window.width() < design.width());
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(3000), 0);
}

int main(int argc, char *argv[])
{
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eWayland test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_wayland.moc"
