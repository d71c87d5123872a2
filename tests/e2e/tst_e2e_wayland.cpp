// The program as a native Wayland client in weston, by real keys: rounds of
// start, draw, save, a box (About or the failed-save message) closed with
// Return and Esc straight after it. Esc must end the program at once: a key
// lost after the box closed, or a process that stays after its window went,
// fails the round, the latter with the process's stacks.
#include "reliability.h"
#include "weston.h"

#include <QTest>

#include <algorithm>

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
        QVERIFY2(app.windowGone(), qPrintable(what + ": ended without closing its window"));
    }
    std::sort(exits.begin(), exits.end());
    qInfo("Return+Esc to the end of the process: %lld ms median, %lld ms at most", exits.at(exits.size() / 2),
          exits.last());
    // A fraction of a second, every time; the keys themselves take some 30 ms.
    QVERIFY2(exits.last() < 1000, qPrintable(QStringLiteral("%1 ms").arg(exits.last())));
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
