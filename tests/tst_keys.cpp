// The key table, the menu commands and SPIN.
#include "support/fixture.h"

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

// Test columns carry their values in a QVariant, so a type used as a column has to be declared to
// Qt's meta type system first.
Q_DECLARE_METATYPE(sapienta::Command)

namespace {
enum class Effect { Nothing, Draw, Previous, Quit, Recolor, Save, Spin, About, Mode };

// What a command did, read from the fake's record and the generator.
Effect effectOf(const Fixture &f, long generatorCalls)
{
    // The order of these checks matters. A SPIN records setTitle as well as refreshLabel, so the
    // refresh has to be asked for before the title; a label text counts as Previous when no title
    // came with it.
    const QStringList &c = f.view.calls;
    if (c.isEmpty() && f.writer.entries.empty())
        return generatorCalls ? Effect::Recolor : Effect::Nothing;
    if (c.contains("quit"))
        return Effect::Quit;
    if (c.contains("messageBox"))
        return Effect::About;
    if (!f.writer.entries.empty())
        return Effect::Save;
    if (c.count("refreshLabel") > 0)
        return Effect::Spin;
    if (c.contains("setTitle"))
        return Effect::Draw;
    if (c.contains("setLabelText"))
        return Effect::Previous;
    // What is left set neither title nor text. C in Color mode takes two numbers, the Color
    // command one and the two black-and-white commands none, so a count of 2 tells a recolor from
    // a change of mode.
    return generatorCalls == 2 ? Effect::Recolor : Effect::Mode;
}
} // namespace

Q_DECLARE_METATYPE(Effect)

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row, so the two names have to stay in step.
    void keyTable_data();
    void keyTable();
    void menuTable_data();
    void menuTable();
    void spinRunsAHundredAndFiftyThreeRefreshedDraws();
    void everyPressActs_data();
    void everyPressActs();
};

void TestKeys::keyTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Effect>("effect");
    // No draw comes before this key in keyTable, so the row also holds Previous to setting the
    // label text when nothing has been drawn yet.
    QTest::newRow("Backspace") << 8 << Effect::Previous;
    QTest::newRow("Tab") << 9 << Effect::Draw;
    QTest::newRow("Enter") << 13 << Effect::Draw;
    QTest::newRow("Esc") << 27 << Effect::Quit;
    QTest::newRow("Space") << 32 << Effect::Draw;
    QTest::newRow("B") << 66 << Effect::Draw;
    QTest::newRow("C") << 67 << Effect::Recolor;
    QTest::newRow("N") << 78 << Effect::Draw;
    QTest::newRow("S") << 83 << Effect::Save;
    QTest::newRow("V") << 86 << Effect::Draw;
    QTest::newRow("Z") << 90 << Effect::Spin;
    // Everything else does nothing.
    for (int code : std::initializer_list<int>{0, 1, 7, 10, 12, 14, 16, 17, 18, 26, 28, 31, 33, 37, 38, 39, 40, 46, 48, 57,
                     65, 68, 77, 79, 82, 84, 85, 87, 89, 91, 96, 97, 98, 108, 112, 123, 186, 255,
                     256, 32767, -1, -32768, 'n', 'z'})
        QTest::addRow("code %d", code) << code << Effect::Nothing;
}

void TestKeys::keyTable()
{
    QFETCH(int, code);
    QFETCH(Effect, effect);
    Fixture f;
    f.controller.run(Command::Color); // so that C has something to do
    f.view.calls.clear();
    // The Color command above took a number itself. Left in the count it would make 3 with the two
    // of C, and effectOf would answer Mode instead of Recolor.
    f.random.calls = 0;
    const Snapshot before = f.snapshot();
    f.key(code);
    QCOMPARE(effectOf(f, f.random.calls), effect);
    if (effect == Effect::Nothing)
        SAPIENTA_ONLY_CHANGED(before, f.snapshot());
}

void TestKeys::menuTable_data()
{
    QTest::addColumn<Command>("item");
    QTest::addColumn<Effect>("effect");
    QTest::newRow("actionAbout") << Command::About << Effect::About;
    QTest::newRow("actionPrevious") << Command::Previous << Effect::Previous;
    QTest::newRow("actionSave") << Command::Save << Effect::Save;
    // Color chosen from the menu takes one number, not two, so effectOf reports Mode.
    QTest::newRow("actionColor") << Command::Color << Effect::Mode;
    QTest::newRow("actionBlackOnWhite") << Command::BlackOnWhite << Effect::Mode;
    QTest::newRow("actionWhiteOnBlack") << Command::WhiteOnBlack << Effect::Mode;
    QTest::newRow("actionSpin") << Command::Spin << Effect::Spin;
}

void TestKeys::menuTable()
{
    QFETCH(Command, item);
    QFETCH(Effect, effect);
    Fixture f;
    f.controller.run(item);
    QCOMPARE(effectOf(f, f.random.calls), effect);
}

void TestKeys::spinRunsAHundredAndFiftyThreeRefreshedDraws()
{
    Fixture f;
    // Draw n of the series (1-based) shows index n.
    f.random.script = [](long call) { return r2For(int(call / 2000) + 1); };
    // The series asks for 306000 numbers, and this test looks at none of their arguments. Calls 0
    // to 1999 answer for index 1, calls 304000 to 305999 for index 153.
    f.random.recordArguments = false;
    f.key('Z');
    QCOMPARE(f.random.calls, 153L * 2000);
    // The round counter ends one past the last round, 154 after 153 rounds.
    QCOMPARE(int(f.controller.state().spinRound), 154);
    QCOMPARE(f.view.refreshes, 153);
    QCOMPARE(f.view.beeps, 1);
    // Every round refreshes before it draws; the beep comes last.
    QCOMPARE(f.view.calls.first(), QStringLiteral("refreshLabel"));
    QCOMPARE(f.view.calls.last(), QStringLiteral("beep"));
    QCOMPARE(f.view.calls.count("setTitle"), 153);
    // The 153rd draw is shown, the 152nd is Previous.
    QVERIFY(q(f.view.titleText).endsWith(QStringLiteral("#153")));
    QCOMPARE(f.view.text, f.textOf(153));
    // Code 8 is Backspace. Previous goes back one draw inside the series, not to the text shown
    // before the SPIN.
    f.key(8);
    QCOMPARE(f.view.text, f.textOf(152));
}

// A key pressed again and again, or held so that the keyboard repeats it,
// acts every time: 25 presses are 25 entries, 25 series, 25 draws.
void TestKeys::everyPressActs_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("refreshes"); // one per SPIN round
    QTest::addColumn<int>("titles");    // one per draw
    QTest::newRow("S: an entry each") << 83 << 25 << 0 << 0;
    // 25 series of 153 rounds make 3825 refreshes and as many titles; a press dropped while
    // repeating would lower both by 153.
    QTest::newRow("Z: a SPIN each") << 90 << 0 << 25 * 153 << 25 * 153;
    QTest::newRow("N: a draw each") << 78 << 0 << 0 << 25;
}

void TestKeys::everyPressActs()
{
    QFETCH(int, code);
    QFETCH(int, entries);
    QFETCH(int, refreshes);
    QFETCH(int, titles);
    Fixture f;
    f.random.recordArguments = false;
    // The presses follow each other with nothing in between, no release and no reset, as a
    // repeating keyboard would send them.
    for (int i = 0; i < 25; ++i)
        f.controller.keyPressed(static_cast<std::int16_t>(code));
    QCOMPARE(int(f.writer.entries.size()), entries);
    QCOMPARE(f.view.refreshes, refreshes);
    QCOMPARE(int(f.view.calls.count("setTitle")), titles);
}

QTEST_APPLESS_MAIN(TestKeys)
#include "tst_keys.moc"
