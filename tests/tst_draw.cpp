// The draw and the two-deep history behind Previous, with scripted r values.
#include "support/fixture.h"
#include "core/runtimeerror.h"

#include <QTest>

#include <limits>

using namespace sapienta;
using namespace sapienta::test;

// Drives the controller with a scripted generator and a fake window that logs its calls, so the r
// values chosen here fix the passage shown. A draw runs 1000 rounds of two generator calls, and
// the second result of the last round picks the index as floor(r * 568 + 1). Each test builds its
// own Fixture, so no history carries over from one row to the next.
class TestDraw : public QObject {
    Q_OBJECT
private slots:
    void lastRoundChoosesTheIndex_data();
    void lastRoundChoosesTheIndex();
    void everyDrawMakesTwoThousandChainedCalls();
    void firstDrawHandsZeroToTheGenerator();
    void zeroFirstResultGivesIndexOne();
    void titleIsPrefixAndDigits_data();
    void titleIsPrefixAndDigits();
    void stepsRunInOrder();
    void fontSizeIsResetOnEveryDraw();
    void row52AndIndex568ShowTheSameLabel();
    void aBrokenGeneratorIsARunTimeError_data();
    void aBrokenGeneratorIsARunTimeError();
    void previous_data();
    void previous();
    void drawAfterPreviousRecordsWhatWasDrawn();
};

namespace {
// The smallest float at or above x, and the largest below it.
float atOrAbove(double x)
{
    // The cast rounds to the nearest float, which can fall just under x. The comparison is made in
    // double, where the float's value is exact, so that case is seen.
    const float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, 2.0f) : f;
}
float below(double x)
{
    // One step toward 0 from the smallest float at or above x is the largest float under x. Such
    // neighbours show whether the index changes exactly at k/568.
    return std::nextafter(atOrAbove(x), 0.0f);
}
} // namespace

void TestDraw::lastRoundChoosesTheIndex_data()
{
    QTest::addColumn<float>("r2");
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0.0f << 1;
    QTest::newRow("just below 1/568") << below(1.0 / 568) << 1;
    QTest::newRow("1/568") << atOrAbove(1.0 / 568) << 2;
    // 0.5 * 568 + 1 is exactly 285, so the floor has nothing to cut off.
    QTest::newRow("middle") << 0.5f << 285;
    QTest::newRow("just below 567/568") << below(567.0 / 568) << 567;
    QTest::newRow("567/568 and up: the opening entry") << atOrAbove(567.0 / 568) << 568;
    // The product stays just under 568, so adding 1 and taking the floor gives 568 and not 569.
    QTest::newRow("largest r below 1") << std::nextafter(1.0f, 0.0f) << 568;
}

void TestDraw::lastRoundChoosesTheIndex()
{
    QFETCH(float, r2);
    QFETCH(int, index);
    Fixture f;
    f.random.drawEndingIn(r2, 0.99f); // every earlier round lands on 568
    f.controller.drawPassage();
    QCOMPARE(int(f.controller.state().passageIndex), index);
    // The round counter is left one past the last of the 1000 rounds.
    QCOMPARE(int(f.controller.state().drawRound), 1001);
    QCOMPARE(f.view.text, f.textOf(index));
    if (index == 568) {
        QCOMPARE(f.view.text, shownText(kOpeningPassage));
        QCOMPARE(f.view.fontSize, 36.0f);
    }
}

void TestDraw::everyDrawMakesTwoThousandChainedCalls()
{
    Fixture f;
    // Each call returns a different r so the chain can be followed.
    f.random.script = [](long n) { return static_cast<float>(static_cast<double>(n * 37 % 568) + 0.5) / 568.0f; };
    // The script makes call n return (k + 0.5) / 568 with k = n * 37 % 568, which means index k +
    // 1. Call 1 gives 37.5 / 568, so 38.5 and index 38, and call 2 must receive 38. The added half
    // keeps float rounding away from the whole numbers where the floor would jump.
    f.controller.drawPassage();
    // The second draw shows that the chain runs on across draws: call 2000 must receive the index
    // that call 1999 produced.
    f.controller.drawPassage();
    QCOMPARE(f.random.calls, 4000L);
    const auto &a = f.random.arguments;
    for (long n = 0; n < 4000; n += 2) {
        const float r1 = static_cast<float>(static_cast<double>(n * 37 % 568) + 0.5) / 568.0f;
        QCOMPARE(a[static_cast<std::size_t>(n + 1)], r1); // the second call gets the first call's result
        if (n > 0) {
            // The first call gets the index of the round before it.
            const float r2before = static_cast<float>(static_cast<double>((n - 1) * 37 % 568) + 0.5) / 568.0f;
            QCOMPARE(a[static_cast<std::size_t>(n)], std::floor(float(double(r2before) * 568.0 + 1.0)));
        }
    }
}

void TestDraw::firstDrawHandsZeroToTheGenerator()
{
    Fixture f;
    f.drawIndex(7);
    // No passage has been drawn yet, so the index handed over is still 0.
    QCOMPARE(f.random.arguments.front(), 0.0f);
    f.random.arguments.clear();
    f.drawIndex(9);
    QCOMPARE(f.random.arguments.front(), 7.0f); // later draws hand the index shown last
}

void TestDraw::zeroFirstResultGivesIndexOne()
{
    // r1 exactly 0: the second call gets 0 too (the generator's "last value").
    Fixture f;
    // 0 * 568 + 1 is 1, so the lowest r cannot give index 0, which stands for "nothing drawn".
    f.random.always(0.0f);
    f.controller.drawPassage();
    QCOMPARE(int(f.controller.state().passageIndex), 1);
}

void TestDraw::titleIsPrefixAndDigits_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    const QString prefix = QStringLiteral("Solomon's Wis\u00D0om  Quo\u2020e   #");
    QTest::newRow("7") << 7 << prefix + QStringLiteral("7");
    QTest::newRow("52") << 52 << prefix + QStringLiteral("52");
    QTest::newRow("568") << 568 << prefix + QStringLiteral("568");
}

void TestDraw::titleIsPrefixAndDigits()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    Fixture f;
    f.drawIndex(index);
    QCOMPARE(q(f.view.titleText), title);
    // Pins the program's own constant, apart from the copy spelled out in the rows: 27 characters,
    // with the two non-ASCII ones at 13 and 21.
    QCOMPARE(kTitlePrefix.size(), std::size_t(27));
    QCOMPARE(kTitlePrefix[13], u'\u00D0');
    QCOMPARE(kTitlePrefix[21], u'\u2020');
}

void TestDraw::stepsRunInOrder()
{
    Fixture f;
    f.drawIndex(2); // a 36-point row
    QCOMPARE(f.view.calls, QStringList({"setTitle", "setLabelFontSize(36)", "setLabelText",
                                          "setLabelTextColor", "setLabelBackColor"}));
    f.view.calls.clear();
    f.drawIndex(568); // the opening entry sets its 36 points once more
    QCOMPARE(f.view.calls, QStringList({"setTitle", "setLabelFontSize(36)", "setLabelFontSize(36)",
                                          "setLabelText", "setLabelTextColor", "setLabelBackColor"}));
}

// The sizes alternate between 24 and 36, so a draw that left the size of the passage before it
// would fail at the next comparison.
void TestDraw::fontSizeIsResetOnEveryDraw()
{
    Fixture f;
    f.drawIndex(1); // 1:1-6, a long passage at 24 points
    QCOMPARE(f.view.fontSize, 24.0f);
    f.drawIndex(2); // 1:7 at 36
    QCOMPARE(f.view.fontSize, 36.0f);
    f.drawIndex(5);
    QCOMPARE(f.view.fontSize, 24.0f);
    f.drawIndex(568);
    QCOMPARE(f.view.fontSize, 36.0f);
}

void TestDraw::row52AndIndex568ShowTheSameLabel()
{
    Fixture f;
    f.drawIndex(52);
    const std::u16string t52 = f.view.text;
    const float size52 = f.view.fontSize;
    QVERIFY(q(f.view.titleText).endsWith(QStringLiteral("#52")));
    // The text and size do not change here, so the title is what tells the two draws apart.
    f.drawIndex(568);
    QCOMPARE(f.view.text, t52);
    QCOMPARE(f.view.fontSize, size52);
    QVERIFY(q(f.view.titleText).endsWith(QStringLiteral("#568")));
    // Both are recorded like any other draw.
    QCOMPARE(f.controller.state().previousText, t52);
    QCOMPARE(f.controller.state().currentText, t52);
}

// Lets the enum travel through a test-data column. It has to stand before the addColumn and QFETCH
// that use the type.
Q_DECLARE_METATYPE(sapienta::ErrorKind)

void TestDraw::aBrokenGeneratorIsARunTimeError_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<int>("failingCall"); // 0-based call that returns r
    QTest::addColumn<ErrorKind>("kind");
    // Values a generator that broke its contract could return.
    QTest::newRow("100: 100 * 568 + 1 is past 32767") << 100.0f << 1 << ErrorKind::Overflow;
    // r * 568 + 1 comes to just over 32768, one past the largest 16-bit integer. Call 3 is the
    // second call of round 2, so round 1 has already succeeded.
    QTest::newRow("the least r whose floor is past 32767") << atOrAbove(32767.0 / 568) << 3 << ErrorKind::Overflow;
    // -100 * 568 + 1 is -56799.
    QTest::newRow("-100: below -32768") << -100.0f << 1 << ErrorKind::Overflow;
    // Call 1999 is the second call of round 1000, the last one that can spoil the draw.
    QTest::newRow("NaN in the last round") << std::numeric_limits<float>::quiet_NaN() << 1999
                                           << ErrorKind::FloatingPoint;
    QTest::newRow("infinity in round 7") << std::numeric_limits<float>::infinity() << 13
                                         << ErrorKind::FloatingPoint;
}

void TestDraw::aBrokenGeneratorIsARunTimeError()
{
    QFETCH(float, r);
    QFETCH(int, failingCall);
    QFETCH(ErrorKind, kind);
    Fixture f;
    f.random.script = [=](long n) { return n == failingCall ? r : 0.5f; };
    try {
        f.controller.drawPassage();
        QFAIL("no run-time error");
    } catch (const RuntimeError &e) {
        QCOMPARE(e.kind(), kind);
    }
    // failingCall counts from 0, so infinity at call 13 must leave 14 calls made.
    QCOMPARE(f.random.calls, long(failingCall + 1)); // the draw went no further
    // This holds even when the very last call fails, so the window may be touched only after all
    // rounds are done.
    QCOMPARE(f.view.calls, QStringList());         // the title and label were not touched
}

void TestDraw::previous_data()
{
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<int>("previousIndex"); // 0: empty
    QTest::newRow("before any draw") << QList<int>{} << 0;
    QTest::newRow("after one draw") << QList<int>{2} << 0;
    QTest::newRow("after two draws") << QList<int>{2, 5} << 2;
    // Only two texts are kept: after 2, 5, 9 the current one is 9 and the previous one 5, and 2 is
    // gone.
    QTest::newRow("after three") << QList<int>{2, 5, 9} << 5;
    QTest::newRow("the opening entry drawn") << QList<int>{568, 3} << 568;
}

void TestDraw::previous()
{
    QFETCH(QList<int>, draws);
    QFETCH(int, previousIndex);
    Fixture f;
    for (int k : draws)
        f.drawIndex(k);
    const Snapshot before = f.snapshot();
    const long calls = f.random.calls;

    for (int twice = 0; twice < 2; ++twice) { // Previous never goes further back
        f.view.calls.clear();
        f.controller.run(Command::Previous);
        // Previous sets 24 points whatever size the passage was drawn at. Index 2 is a 36-point
        // row and still comes back at 24.
        QCOMPARE(f.view.calls, QStringList({"setLabelFontSize(24)", "setLabelText"}));
        QCOMPARE(f.view.text, previousIndex ? f.textOf(previousIndex) : std::u16string());
        QCOMPARE(f.view.fontSize, 24.0f);
    }
    // Only the label's text and size: the title, colors and history stay.
    SAPIENTA_ONLY_CHANGED(before, f.snapshot(), "text", "fontSize");
    QCOMPARE(f.random.calls, calls);
}

void TestDraw::drawAfterPreviousRecordsWhatWasDrawn()
{
    Fixture f;
    f.drawIndex(10); // A
    f.drawIndex(20); // B
    f.key(8);        // Previous shows A
    QCOMPARE(f.view.text, f.textOf(10));
    f.drawIndex(30); // C
    // Previous changed the label to A but not the record, where B was still current. Drawing C
    // therefore moves B to previous, not the A that was on show.
    QCOMPARE(f.controller.state().previousText, f.textOf(20));
    QCOMPARE(f.controller.state().currentText, f.textOf(30));
    f.key(8);
    QCOMPARE(f.view.text, f.textOf(20));
}

QTEST_APPLESS_MAIN(TestDraw)
#include "tst_draw.moc"
