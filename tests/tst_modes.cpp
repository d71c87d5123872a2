// The three display modes, DrawColorIndex and the C key's recolor.
#include "logicfixture.h"
#include "palette.h"
#include "checked.h"

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

Q_DECLARE_METATYPE(sapienta::MenuItem)

namespace {
enum class Mode { WhiteBlack, BlackWhite, Color };

Mode modeOf(const FormState &s)
{
    const int on = (s.ColorMode == true) + (s.BlackWhiteMode == true) + (s.WhiteBlackMode == -1);
    if (on != 1)
        qFatal("%d mode flags on", on);
    return s.ColorMode == true ? Mode::Color : s.BlackWhiteMode == true ? Mode::BlackWhite : Mode::WhiteBlack;
}

void enter(LogicFixture &f, Mode m)
{
    f.random.always(0.5f);
    f.form.Click(m == Mode::Color ? MenuItem::mnuColor : m == Mode::BlackWhite ? MenuItem::mnuBW : MenuItem::mnuWB);
    f.window.calls.clear();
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
    void anEmptyVariantCountsAsOff();
    void modesLeaveTextTitleAndHistoryAlone();
};

void TestModes::drawColorIndexBoundaries_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<int>("index");
    // r * 14 + 1 rounds to k for r in ((2k - 3)/28, (2k - 1)/28); the ties go to even.
    QTest::newRow("0") << 0.0f << 1;
    QTest::newRow("below 1/28") << std::nextafter(float(1.0 / 28), 0.0f) << 1;
    for (int k = 2; k <= 14; ++k) {
        const double lo = (2.0 * k - 3) / 28, hi = (2.0 * k - 1) / 28;
        QTest::addRow("just above (2*%d-3)/28", k) << std::nextafter(float(lo), 1.0f) << k;
        QTest::addRow("just below (2*%d-1)/28", k) << std::nextafter(float(hi), 0.0f) << k;
    }
    QTest::newRow("above 27/28") << std::nextafter(float(27.0 / 28), 1.0f) << 15;
    QTest::newRow("largest r") << std::nextafter(1.0f, 0.0f) << 15;
    QTest::newRow("exactly 0.5: 8 is a tie, stays 8") << 0.5f << 8;
}

void TestModes::drawColorIndexBoundaries()
{
    QFETCH(float, r);
    QFETCH(int, index);
    LogicFixture f;
    f.random.always(r);
    f.form.DrawColorIndex();
    QCOMPARE(int(f.form.state().ColorIndex), index);
}

void TestModes::modeTable_data()
{
    QTest::addColumn<Mode>("from");
    QTest::addColumn<int>("command"); // 0 mnuWB, 1 mnuBW, 2 mnuColor, 3 a draw, 4 the C key
    QTest::addColumn<Mode>("to");
    QTest::addColumn<int>("text");    // palette index; -1: ColorIndex
    QTest::addColumn<int>("back");    // palette index; -1: ColorIndex; -2: unchanged
    QTest::addColumn<long>("generatorCalls");
    const Mode modes[] = {Mode::WhiteBlack, Mode::BlackWhite, Mode::Color};
    const char *names[] = {"WhiteBlack", "BlackWhite", "Color"};
    for (int m = 0; m < 3; ++m) {
        const Mode from = modes[m];
        QTest::addRow("%s, mnuWB", names[m]) << from << 0 << Mode::WhiteBlack << 15 << 0 << 0L;
        QTest::addRow("%s, mnuBW", names[m]) << from << 1 << Mode::BlackWhite << 0 << 15 << 0L;
        QTest::addRow("%s, mnuColor", names[m]) << from << 2 << Mode::Color << -1 << 0 << 1L;
        const int drawText = from == Mode::WhiteBlack ? 15 : from == Mode::BlackWhite ? 0 : -1;
        const int drawBack = from == Mode::BlackWhite ? 15 : 0;
        QTest::addRow("%s, draw", names[m]) << from << 3 << from << drawText << drawBack
                                            << (from == Mode::Color ? 2001L : 2000L);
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

    LogicFixture f;
    enter(f, from);
    f.window.textColor = Rgb{1, 2, 3}; // sentinels: show what was not set
    f.window.backColor = Rgb{4, 5, 6};
    f.random.script = [](long n) { return n % 2 ? 0.3f : 0.7f; };
    switch (command) {
    case 0: f.form.Click(MenuItem::mnuWB); break;
    case 1: f.form.Click(MenuItem::mnuBW); break;
    case 2: f.form.Click(MenuItem::mnuColor); break;
    case 3: f.form.Label1Click(); break;
    case 4: f.key('C'); break;
    }
    QCOMPARE(modeOf(f.form.state()), to);
    QCOMPARE(f.random.calls, generatorCalls);
    const std::int16_t ci = f.form.state().ColorIndex;
    if (text == -2) {
        QCOMPARE(f.window.textColor, (Rgb{1, 2, 3}));
        QCOMPARE(f.window.backColor, (Rgb{4, 5, 6}));
        QCOMPARE(f.window.calls, QStringList());
        return;
    }
    if (command == 4) {
        // Text from the first draw, background from the second, which is ColorIndex now.
        QCOMPARE(f.window.calls, QStringList({"setLabelTextColor", "setLabelBackColor"}));
        QCOMPARE(f.window.textColor, Palette16(RoundToInt16(0.7 * 14 + 1)));
        QCOMPARE(f.window.backColor, Palette16(ci));
        QCOMPARE(f.random.arguments[1], static_cast<float>(RoundToInt16(0.7 * 14 + 1)));
        return;
    }
    QVERIFY(ci >= (to == Mode::Color ? 1 : 0) && ci <= 15);
    QCOMPARE(f.window.textColor, Palette16(text == -1 ? ci : static_cast<std::int16_t>(text)));
    QCOMPARE(f.window.backColor, Palette16(static_cast<std::int16_t>(back)));
    // Text color before background, always.
    const qsizetype t = f.window.calls.lastIndexOf("setLabelTextColor");
    QVERIFY(t >= 0 && f.window.calls.lastIndexOf("setLabelBackColor") == t + 1);
}

void TestModes::recolorDrawsTextThenBackground()
{
    LogicFixture f;
    enter(f, Mode::Color);
    f.random.script = [](long n) { return n == 0 ? 0.0f : std::nextafter(1.0f, 0.0f); };
    f.key('C');
    QCOMPARE(f.window.textColor, Palette16(1));
    QCOMPARE(f.window.backColor, Palette16(15));
    QCOMPARE(f.random.arguments[1], 1.0f); // the second draw gets the first one's index
    // The next draw brings the black background back.
    f.drawIndex(4);
    QCOMPARE(f.window.backColor, Palette16(0));
}

void TestModes::firstColorHandsZeroToTheGenerator()
{
    // Right after a draw of index 1, the first DrawColorIndex gets 0 and so the
    // value that chose the passage: r2 < 1/568 gives text color 1.
    LogicFixture f;
    f.random.script = [](long n) { return n == 1999 ? 0.0001f : (n >= 2000 ? 0.0001f : 0.5f); };
    f.form.DrawQuote();
    QCOMPARE(int(f.form.state().QuoteIndex), 1);
    f.random.arguments.clear();
    f.form.Click(MenuItem::mnuColor);
    QCOMPARE(f.random.arguments, std::vector<float>{0.0f});
    QCOMPARE(int(f.form.state().ColorIndex), 1);
    f.random.arguments.clear();
    f.form.Click(MenuItem::mnuColor);
    QCOMPARE(f.random.arguments, std::vector<float>{1.0f}); // later ones hand 1..15
}

void TestModes::anEmptyVariantCountsAsOff()
{
    // Before start-up both variants are empty and WhiteBlack is 0: no mode applies.
    FakeWindow window;
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form(window, random, writer);
    form.ApplyDisplayColors();
    QCOMPARE(window.calls, QStringList());
    form.RecolorRandom();
    QCOMPARE(random.calls, 0L);
}

void TestModes::modesLeaveTextTitleAndHistoryAlone()
{
    LogicFixture f;
    f.drawIndex(3);
    f.drawIndex(4);
    const auto text = f.window.text;
    const auto title = f.window.titleText;
    const float size = f.window.fontSize;
    const FormState s = f.form.state();
    for (MenuItem m : {MenuItem::mnuColor, MenuItem::mnuBW, MenuItem::mnuWB, MenuItem::mnuColor}) {
        f.form.Click(m);
        f.key('C');
    }
    QCOMPARE(f.window.text, text);
    QCOMPARE(f.window.titleText, title);
    QCOMPARE(f.window.fontSize, size);
    QCOMPARE(f.form.state().CurrentCaption, s.CurrentCaption);
    QCOMPARE(f.form.state().PreviousCaption, s.PreviousCaption);
    QCOMPARE(f.form.state().QuoteIndex, s.QuoteIndex);
}

QTEST_APPLESS_MAIN(TestModes)
#include "tst_modes.moc"
