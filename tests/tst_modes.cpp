// The three display modes, drawColorIndex and the C key's recolor.
#include "support/fixture.h"
#include "support/textmodecolors.h"

#include <cmath>

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

Q_DECLARE_METATYPE(sapienta::Command)

namespace {
enum class Mode { WhiteBlack, BlackWhite, Color };

// Translates the logic's display mode into the test's own enum, so the tables can be written and
// compared with one type.
Mode modeOf(const WindowState &s)
{
    switch (s.displayMode) {
    case DisplayMode::Color: return Mode::Color;
    case DisplayMode::BlackOnWhite: return Mode::BlackWhite;
    case DisplayMode::WhiteOnBlack: return Mode::WhiteBlack;
    }
    // Reached just when displayMode holds none of the three values. qFatal does not return, so the
    // function needs no value here.
    qFatal("no display mode");
}

// Puts the fixture into a mode and wipes the traces of getting there, so a test counts from its
// own first command. The constant 0.5 makes the Color command choose 0.5 * 14 + 1 = 8, a known
// colorIndex. It stays in force until the caller sets another script.
void enter(Fixture &f, Mode m)
{
    f.random.always(0.5f);
    f.controller.run(m == Mode::Color ? Command::Color : m == Mode::BlackWhite ? Command::BlackOnWhite : Command::WhiteOnBlack);
    f.view.calls.clear();
    f.random.calls = 0;
    f.random.arguments.clear();
}
} // namespace

Q_DECLARE_METATYPE(Mode)

class TestModes : public QObject {
    Q_OBJECT
private slots:
    void drawColorIndexBoundaries_data();
    void drawColorIndexBoundaries();
    void modeTable_data();
    void modeTable();
    void recolorDrawsTextThenBackground();
    void firstColorHandsZeroToTheGenerator();
    void modesLeaveTextTitleAndHistoryAlone();
};

void TestModes::drawColorIndexBoundaries_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<int>("index");
    // r * 14 + 1 rounds to k for r in ((2k - 3)/28, (2k - 1)/28); the ties go to even.
    QTest::newRow("0") << 0.0f << 1;
    // 1/28 is where r * 14 + 1 reaches 1.5. One float step below it still rounds to 1.
    QTest::newRow("below 1/28") << std::nextafter(float(1.0 / 28), 0.0f) << 1;
    for (int k = 2; k <= 14; ++k) {
        // For k = 2 the bounds are 1/28 and 3/28, which give 1.5 and 2.5. The rows step one float
        // inside each bound, so both must round to 2 and the ties themselves are left out.
        const double lo = (2.0 * k - 3) / 28, hi = (2.0 * k - 1) / 28;
        QTest::addRow("just above (2*%d-3)/28", k) << std::nextafter(float(lo), 1.0f) << k;
        QTest::addRow("just below (2*%d-1)/28", k) << std::nextafter(float(hi), 0.0f) << k;
    }
    QTest::newRow("above 27/28") << std::nextafter(float(27.0 / 28), 1.0f) << 15;
    // The largest float below 1 gives just under 15, which rounds to 15, so for r from 0 up to but
    // not including 1 the index stays within 1 to 15. The two end indexes get a range of r half as
    // wide as the others.
    QTest::newRow("largest r") << std::nextafter(1.0f, 0.0f) << 15;
    QTest::newRow("exactly 0.5: 8 is a tie, stays 8") << 0.5f << 8;
}

void TestModes::drawColorIndexBoundaries()
{
    QFETCH(float, r);
    QFETCH(int, index);
    Fixture f;
    f.random.always(r);
    f.controller.drawColorIndex();
    QCOMPARE(int(f.controller.state().colorIndex), index);
}

void TestModes::modeTable_data()
{
    QTest::addColumn<Mode>("from");
    QTest::addColumn<int>("command"); // 0 actionWhiteOnBlack, 1 actionBlackOnWhite, 2 actionColor, 3 a draw, 4 the C key
    QTest::addColumn<Mode>("to");
    QTest::addColumn<int>("text");    // palette index; -1: colorIndex
    QTest::addColumn<int>("back");    // palette index; -1: colorIndex; -2: unchanged
    // Typed long like the generator's counter, because QCOMPARE wants both sides of one type.
    QTest::addColumn<long>("generatorCalls");
    const Mode modes[] = {Mode::WhiteBlack, Mode::BlackWhite, Mode::Color};
    const char *names[] = {"WhiteBlack", "BlackWhite", "Color"};
    for (int m = 0; m < 3; ++m) {
        const Mode from = modes[m];
        QTest::addRow("%s, actionWhiteOnBlack", names[m]) << from << 0 << Mode::WhiteBlack << 15 << 0 << 0L;
        QTest::addRow("%s, actionBlackOnWhite", names[m]) << from << 1 << Mode::BlackWhite << 0 << 15 << 0L;
        QTest::addRow("%s, actionColor", names[m]) << from << 2 << Mode::Color << -1 << 0 << 1L;
        // A draw keeps the mode and sets both colors again: white on black, black on white, or
        // colorIndex on black.
        const int drawText = from == Mode::WhiteBlack ? 15 : from == Mode::BlackWhite ? 0 : -1;
        const int drawBack = from == Mode::BlackWhite ? 15 : 0;
        // A draw takes 2000 numbers for the passage, and in Color mode one more for the text
        // color.
        QTest::addRow("%s, draw", names[m]) << from << 3 << from << drawText << drawBack
                                            << (from == Mode::Color ? 2001L : 2000L);
        // C works in Color mode alone, where it takes one number for the text and one for the
        // background. In the other modes it must take none and set nothing.
        if (from == Mode::Color)
            QTest::addRow("%s, C", names[m]) << from << 4 << from << -1 << -1 << 2L;
        else
            QTest::addRow("%s, C", names[m]) << from << 4 << from << -2 << -2 << 0L;
    }
}

void TestModes::modeTable()
{
    QFETCH(Mode, from);
    QFETCH(int, command);
    QFETCH(Mode, to);
    QFETCH(int, text);
    QFETCH(int, back);
    QFETCH(long, generatorCalls);

    Fixture f;
    enter(f, from);
    f.view.textColor = Rgb{1, 2, 3}; // sentinels: show what was not set
    f.view.backColor = Rgb{4, 5, 6};
    // enter has put the count back to 0, so the command's first number is 0.7 and its second 0.3.
    f.random.script = [](long n) { return n % 2 ? 0.3f : 0.7f; };
    switch (command) {
    case 0: f.controller.run(Command::WhiteOnBlack); break;
    case 1: f.controller.run(Command::BlackOnWhite); break;
    case 2: f.controller.run(Command::Color); break;
    case 3: f.controller.passageClicked(); break;
    case 4: f.key('C'); break;
    }
    QCOMPARE(modeOf(f.controller.state()), to);
    QCOMPARE(f.random.calls, generatorCalls);
    const std::int16_t ci = f.controller.state().colorIndex;
    // Here the command must not have touched the view at all: the sentinel colors are still in
    // place and no call was recorded.
    if (text == -2) {
        QCOMPARE(f.view.textColor, (Rgb{1, 2, 3}));
        QCOMPARE(f.view.backColor, (Rgb{4, 5, 6}));
        QCOMPARE(f.view.calls, QStringList());
        return;
    }
    if (command == 4) {
        // Text from the first draw, background from the second, which is colorIndex now.
        QCOMPARE(f.view.calls, QStringList({"setLabelTextColor", "setLabelBackColor"}));
        // 0.7 * 14 + 1 rounds to 11, bright cyan; 0.3 * 14 + 1 to 5, magenta.
        QCOMPARE(f.view.textColor, (Rgb{0x55, 0xFF, 0xFF}));
        QCOMPARE(int(ci), 5);
        QCOMPARE(f.view.backColor, (Rgb{0xAA, 0x00, 0xAA}));
        // The generator is handed the current colorIndex, so the second draw gets the 11 that the
        // first one has just stored.
        QCOMPARE(f.random.arguments[1], 11.0f);
        return;
    }
    // Outside Color mode colorIndex may still be 0, since no color need have been drawn; once the
    // mode is Color it lies in 1 to 15.
    QVERIFY(ci >= (to == Mode::Color ? 1 : 0) && ci <= 15);
    QCOMPARE(f.view.textColor, kTextModeColors[text == -1 ? ci : text]);
    // back can index the table directly: the rows with -1 or -2 have returned above.
    QCOMPARE(f.view.backColor, kTextModeColors[back]);
    // Text color before background, always.
    const qsizetype t = f.view.calls.lastIndexOf("setLabelTextColor");
    QVERIFY(t >= 0 && f.view.calls.lastIndexOf("setLabelBackColor") == t + 1);
}

void TestModes::recolorDrawsTextThenBackground()
{
    Fixture f;
    enter(f, Mode::Color);
    // Call 0 gives 0.0 and so index 1; the next call gives the largest float below 1 and so index
    // 15. Both ends of the range are met in one press.
    f.random.script = [](long n) { return n == 0 ? 0.0f : std::nextafter(1.0f, 0.0f); };
    f.key('C');
    QCOMPARE(f.view.textColor, (Rgb{0x00, 0x00, 0xAA})); // 1, blue
    QCOMPARE(f.view.backColor, (Rgb{0xFF, 0xFF, 0xFF})); // 15, white
    QCOMPARE(f.random.arguments[1], 1.0f); // the second draw gets the first one's index
    // The next draw brings the black background back.
    f.drawIndex(4);
    QCOMPARE(f.view.backColor, (Rgb{0x00, 0x00, 0x00}));
}

void TestModes::firstColorHandsZeroToTheGenerator()
{
    // Right after a draw of index 1, the first drawColorIndex gets 0 and so the
    // value that chose the passage: r2 < 1/568 gives text color 1.
    Fixture f;
    // Call 1999 is the last of the first draw and chooses the passage: 0.0001 * 568 + 1 is 1.0568,
    // cut down to 1. The calls after it serve the color: 0.0001 * 14 + 1 rounds to 1 as well.
    f.random.script = [](long n) { return n == 1999 ? 0.0001f : (n >= 2000 ? 0.0001f : 0.5f); };
    f.controller.drawPassage();
    QCOMPARE(int(f.controller.state().passageIndex), 1);
    // Drops the passage draw's arguments, so the list compared below holds the color draw's alone.
    f.random.arguments.clear();
    f.controller.run(Command::Color);
    QCOMPARE(f.random.arguments, std::vector<float>{0.0f});
    QCOMPARE(int(f.controller.state().colorIndex), 1);
    f.random.arguments.clear();
    f.controller.run(Command::Color);
    QCOMPARE(f.random.arguments, std::vector<float>{1.0f}); // later ones hand 1..15
}

void TestModes::modesLeaveTextTitleAndHistoryAlone()
{
    Fixture f;
    f.drawIndex(3);
    f.drawIndex(4);
    const Snapshot before = f.snapshot();
    // C follows each mode, both where it recolors and where it does nothing, and the last step
    // enters Color again from a black-and-white mode.
    for (Command m : {Command::Color, Command::BlackOnWhite, Command::WhiteOnBlack, Command::Color}) {
        f.controller.run(m);
        f.key('C');
    }
    // The names listed are the fields allowed to differ. Every other field of the snapshot, the
    // title and text among them, must be as it was after the two draws.
    SAPIENTA_ONLY_CHANGED(before, f.snapshot(), "displayMode", "colorIndex", "textColor", "backColor");
}

QTEST_APPLESS_MAIN(TestModes)
#include "tst_modes.moc"
