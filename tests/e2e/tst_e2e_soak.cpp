// A long run of the real program: thousands of draws, SPIN series and mode
// changes by real keys and menu clicks, with the resident memory read from
// /proc after a warm-up and at the end. It must stay flat.
//   SAPIENTA_SOAK_ROUNDS  rounds of about 100 draws, a SPIN every other round
//                         and a mode change each (24 unless told)
//   SAPIENTA_E2E_SEED     replays the keys of a run
// A run of more than about 400 rounds outlasts QtTest's five minutes per test
// function: give it QTEST_FUNCTION_TIMEOUT (milliseconds) as well.
#include "reliability.h"

#include <QTest>

using namespace sapienta::e2e;

namespace {

// Growth allowed between the end of the warm-up and the end of the run. Qt's
// caches (glyphs, palettes, the X pixmaps of the backing store) are full after
// the warm-up; what is left is allocator slack, well under this.
constexpr long kMaxGrowthKiB = 2048;

} // namespace

class TestE2eSoak : public QObject {
    Q_OBJECT
private slots:
    void thousandsOfDrawsKeepMemoryFlat();

private:
    // Display > Color, BlackWhite or WhiteBlack (0, 1, 2): a click on the
    // Display item, then the submenu by its keys.
    void chooseMode(int mode);
    // All keys sent so far have been handled once a save sent after them lands.
    bool barrier();

    XApp m_app;
    MenuBar m_bar;
    int m_saves = 0;
};

void TestE2eSoak::chooseMode(int mode)
{
    m_app.click(m_bar.centres.at(3), m_bar.y);
    m_app.waitForPopup(); // the keys below go to the submenu
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
    for (int i = 0; i <= mode; ++i)
        args << QStringLiteral("Down");
    args << QStringLiteral("Return");
    xdotool(args);
}

bool TestE2eSoak::barrier()
{
    const qsizetype before = m_app.savedBytes().size();
    m_app.key(QStringLiteral("s"));
    ++m_saves;
    QElapsedTimer t;
    t.start();
    while (m_app.savedBytes().size() == before && t.elapsed() < 30000)
        QThread::msleep(5);
    return m_app.savedBytes().size() > before;
}

void TestE2eSoak::thousandsOfDrawsKeepMemoryFlat()
{
    const long rounds = envCount("SAPIENTA_SOAK_ROUNDS", 24);
    QRandomGenerator rng(testSeed());
    QVERIFY(m_app.start());
    const qint64 pid = m_app.process().processId();
    m_bar = findMenuBar(m_app.waitForImage([](const QImage &s) { return findMenuBar(s).centres.size() == 5; }));
    QVERIFY2(m_bar.centres.size() == 5,
             qPrintable(QStringLiteral("menu bar items found: %1").arg(m_bar.centres.size())));
    m_app.focus();

    // The menu works: BlackWhite turns the background white, WhiteBlack black.
    auto background = [&](QRgb expected) {
        const QImage shot = m_app.waitForImage(
            [&](const QImage &s) { return s.pixel(s.width() / 2, s.height() - 4) == expected; });
        return shot.pixel(shot.width() / 2, shot.height() - 4);
    };
    chooseMode(1);
    QVERIFY(barrier());
    QCOMPARE(background(qRgb(255, 255, 255)), qRgb(255, 255, 255));
    chooseMode(2);
    QVERIFY(barrier());
    QCOMPARE(background(qRgb(0, 0, 0)), qRgb(0, 0, 0));

    long draws = 0, spins = 0, modeChanges = 2;
    static const QStringList drawKeys{QStringLiteral("n"),     QStringLiteral("space"), QStringLiteral("Return"),
                                      QStringLiteral("Tab"),   QStringLiteral("b"),     QStringLiteral("v")};
    auto round = [&](long r) {
        chooseMode(static_cast<int>(r % 3));
        ++modeChanges;
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("1")};
        for (int k = 0; k < 110; ++k) {
            const quint32 p = rng.bounded(11u);
            if (p < 9) {
                args << drawKeys.at(rng.bounded(drawKeys.size()));
                ++draws;
            } else {
                args << (p == 9 ? QStringLiteral("c") : QStringLiteral("BackSpace"));
            }
        }
        if (r % 2 == 0) {
            args << QStringLiteral("z");
            ++spins;
            draws += 153;
        }
        xdotool(args);
        const QString title = m_app.title();
        QVERIFY2(validTitle(title), qPrintable(title));
        QVERIFY(barrier());
    };

    // Warm-up: every mode, the C key, SPIN, Previous and Save have run a few times.
    for (long r = 0; r < 6; ++r) {
        round(r);
        if (QTest::currentTestFailed())
            return;
    }
    m_app.settle(); // the last round's paint
    const long before = residentKiB(pid);
    const long drawsBefore = draws, spinsBefore = spins, modesBefore = modeChanges;
    QElapsedTimer t;
    t.start();
    for (long r = 0; r < rounds; ++r) {
        round(r);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(m_app.running(), "the program ended during the run");
        if ((r + 1) % 100 == 0)
            qInfo("round %ld: %ld draws, VmRSS %ld KiB", r + 1, draws, residentKiB(pid));
    }
    m_app.settle();
    const long after = residentKiB(pid);
    QVERIFY(before > 0 && after > 0);
    QString error;
    QVERIFY2(countWholeEntries(m_app.savedBytes(), &error) == m_saves, qPrintable(error));

    qInfo("warm-up: %ld draws; measured run: %ld draws, %ld SPINs, %ld mode changes in %.1f s; "
          "VmRSS %ld KiB before, %ld KiB after, growth %ld KiB (bound %ld KiB)",
          drawsBefore, draws - drawsBefore, spins - spinsBefore, modeChanges - modesBefore,
          static_cast<double>(t.elapsed()) / 1000.0, before, after, after - before, kMaxGrowthKiB);
    QVERIFY2(after - before < kMaxGrowthKiB,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(after - before)));

    m_app.key(QStringLiteral("Escape"));
    QCOMPARE(m_app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eSoak)
#include "tst_e2e_soak.moc"
