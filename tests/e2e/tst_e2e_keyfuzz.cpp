// Random real keys: the table's and many others, with and without Shift and
// Ctrl, sent one by one through XTEST. After every key the program is still up
// (unless the key was Esc, which must end it with status 0) and its title is
// the caption or a valid draw.
//   SAPIENTA_KEYFUZZ_KEYS  number of keys (400 unless told)
//   SAPIENTA_E2E_SEED      replays a run
#include "reliability.h"

#include <QTest>

#include <memory>

using namespace sapienta::e2e;

namespace {

// The keys of the table, with their variants the toolkit maps to the same codes.
const QStringList kTableKeys{
    QStringLiteral("BackSpace"), QStringLiteral("Tab"),     QStringLiteral("shift+Tab"),
    QStringLiteral("Return"),    QStringLiteral("KP_Enter"), QStringLiteral("space"),
    QStringLiteral("b"),         QStringLiteral("c"),        QStringLiteral("n"),
    QStringLiteral("shift+n"),   QStringLiteral("ctrl+n"),   QStringLiteral("s"),
    QStringLiteral("v"),         QStringLiteral("B"),        QStringLiteral("C"),
    QStringLiteral("V"),
};

// Keys outside the table. Alt is left out: with it the menu bar's access keys
// open About, a modal box that would take the keys that follow. The keys of
// the passage's menu come on their own (kMenuKeys).
const QStringList kOtherKeys{
    QStringLiteral("a"),      QStringLiteral("d"),      QStringLiteral("q"),       QStringLiteral("x"),
    QStringLiteral("ctrl+q"), QStringLiteral("ctrl+w"), QStringLiteral("ctrl+c"),  QStringLiteral("shift+a"),
    QStringLiteral("0"),      QStringLiteral("5"),      QStringLiteral("9"),       QStringLiteral("KP_3"),
    QStringLiteral("KP_Add"), QStringLiteral("minus"),  QStringLiteral("comma"),   QStringLiteral("period"),
    QStringLiteral("slash"),  QStringLiteral("semicolon"), QStringLiteral("apostrophe"), QStringLiteral("grave"),
    QStringLiteral("bracketleft"), QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Up"),
    QStringLiteral("Down"),   QStringLiteral("Home"),   QStringLiteral("End"),     QStringLiteral("Prior"),
    QStringLiteral("Next"),   QStringLiteral("Insert"), QStringLiteral("Delete"),  QStringLiteral("F1"),
    QStringLiteral("F2"),     QStringLiteral("F5"),     QStringLiteral("F10"),     QStringLiteral("F12"),
    QStringLiteral("Shift_L"), QStringLiteral("Control_R"),
    QStringLiteral("ctrl+Return"), QStringLiteral("shift+space"), QStringLiteral("ctrl+BackSpace"),
    QStringLiteral("ctrl+shift+z"), QStringLiteral("Pause"), QStringLiteral("Print"),
};

// They open the passage's menu, which takes the keys until Esc closes it.
const QStringList kMenuKeys{QStringLiteral("Menu"), QStringLiteral("shift+F10")};

} // namespace

class TestE2eKeyFuzz : public QObject {
    Q_OBJECT
private slots:
    void randomKeysKeepTheProgramUpAndItsTitleValid();
};

void TestE2eKeyFuzz::randomKeysKeepTheProgramUpAndItsTitleValid()
{
    const long count = envCount("SAPIENTA_KEYFUZZ_KEYS", 400);
    QRandomGenerator rng(testSeed());

    auto app = std::make_unique<XApp>();
    QVERIFY(app->start());
    long runs = 1, spins = 0, saved = 0;
    QStringList recent; // the last keys, for the failure message
    for (long i = 0; i < count; ++i) {
        const quint32 p = rng.bounded(1000u);
        QString key;
        if (p < 8)
            key = QStringLiteral("Escape");
        else if (p < 20)
            key = QStringLiteral("z"); // SPIN: 153 draws, so not too often
        else if (p < 530)
            key = kTableKeys.at(rng.bounded(kTableKeys.size()));
        else if (p < 550)
            key = kMenuKeys.at(rng.bounded(kMenuKeys.size()));
        else
            key = kOtherKeys.at(rng.bounded(kOtherKeys.size()));
        recent << key;
        if (recent.size() > 12)
            recent.removeFirst();
        app->key(key);
        spins += key == QLatin1String("z");
        const QString context = QStringLiteral("key %1 (%2)").arg(i).arg(recent.join(QLatin1Char(' ')));

        if (key == QLatin1String("Escape")) {
            QVERIFY2(app->waitForExit(10000) == 0, qPrintable(context + QStringLiteral(": Esc did not end it")));
            QString error;
            const int n = countWholeEntries(app->savedBytes(), &error);
            QVERIFY2(n >= 0, qPrintable(context + QStringLiteral(": ") + error));
            saved += n;
            app = std::make_unique<XApp>();
            QVERIFY(app->start());
            ++runs;
            continue;
        }
        if (kMenuKeys.contains(key)) {
            QVERIFY2(app->waitForPopup(), qPrintable(context + QStringLiteral(": no menu")));
            app->key(QStringLiteral("Escape"));
            QVERIFY2(pollUntil([&] { return app->otherWindows(); }, [](int n) { return n == 0; }, 5000) == 0,
                     qPrintable(context + QStringLiteral(": Esc left the menu open")));
        }
        QVERIFY2(app->running(), qPrintable(context + QStringLiteral(": the program ended")));
        const QString title = app->title();
        QVERIFY2(validTitle(title), qPrintable(context + QStringLiteral(": title \"%1\"").arg(title)));
    }
    // Still answering: a save after all the keys lands, and the file is whole entries.
    const qsizetype before = app->savedBytes().size();
    app->key(QStringLiteral("s"));
    QElapsedTimer t;
    t.start();
    while (app->savedBytes().size() == before && t.elapsed() < 20000)
        QThread::msleep(10);
    QString error;
    const int n = countWholeEntries(app->savedBytes(), &error);
    QVERIFY2(n > 0, qPrintable(error));
    saved += n;
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
    qInfo("%ld random keys, %ld SPINs, %ld runs ended by Esc, %ld entries saved, all whole",
          count, spins, runs, saved);
}

QTEST_MAIN(TestE2eKeyFuzz)
#include "tst_e2e_keyfuzz.moc"
