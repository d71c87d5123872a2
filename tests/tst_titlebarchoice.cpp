// Who draws the title bar: the window manager on X11, the compositor on
// Wayland where it offers to, the program itself everywhere else.
#include "app/titlebarchoice.h"

#include <QTest>

using namespace sapienta;

// Each row of the data slot sets up one combination of facts, and the test slot passes it to
// drawsOwnTitleBar and compares the answer.
class TestTitleBarChoice : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows by the _data suffix, so both slots must be renamed together.
    void theProgramDrawsOnlyWhereNobodyElseDoes_data();
    void theProgramDrawsOnlyWhereNobodyElseDoes();
};

void TestTitleBarChoice::theProgramDrawsOnlyWhereNobodyElseDoes_data()
{
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<int>("compositorDecorates"); // -1 unanswered, 0 no, 1 yes
    QTest::addColumn<bool>("turnedOff");
    QTest::addColumn<bool>("ownBar");

    QTest::newRow("X11: the window manager's frame") << false << -1 << false << false;
    // Differs from the mutter row only in wayland, which alone flips the expected result.
    QTest::newRow("X11, Wayland facts ignored") << false << 0 << false << false;
    QTest::newRow("mutter, weston: no decorations offered") << true << 0 << false << true;
    QTest::newRow("KWin: server-side decorations") << true << 1 << false << false;
    QTest::newRow("compositor unanswered: a bar rather than none") << true << -1 << false << true;
    QTest::newRow("decorations turned off by the user") << true << 0 << true << false;
    QTest::newRow("turned off, compositor unanswered") << true << -1 << true << false;
}

void TestTitleBarChoice::theProgramDrawsOnlyWhereNobodyElseDoes()
{
    // QFETCH looks columns up by name and type, so these must match the addColumn calls.
    QFETCH(bool, wayland);
    QFETCH(int, compositorDecorates);
    QFETCH(bool, turnedOff);
    QFETCH(bool, ownBar);
    TitleBarFacts facts;
    facts.wayland = wayland;
    // For -1 the member keeps its initial value; 0 becomes false and 1 true.
    if (compositorDecorates >= 0)
        facts.compositorDecorates = compositorDecorates == 1;
    facts.decorationsTurnedOff = turnedOff;
    QCOMPARE(drawsOwnTitleBar(facts), ownBar);
}

// Runs without an application object, so the tests must not need one.
QTEST_APPLESS_MAIN(TestTitleBarChoice)
#include "tst_titlebarchoice.moc"
