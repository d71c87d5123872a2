// The key table, the menu commands and SPIN.
#include "logicfixture.h"

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

Q_DECLARE_METATYPE(sapienta::MenuItem)

namespace {
enum class Effect { Nothing, Draw, Previous, Quit, Recolor, Save, Spin, About, Mode };

// What a command did, read from the fake's record and the generator.
Effect effectOf(const LogicFixture &f, long generatorCalls)
{
    const QStringList &c = f.window.calls;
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
    return generatorCalls == 2 ? Effect::Recolor : Effect::Mode;
}
} // namespace

Q_DECLARE_METATYPE(Effect)

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void keyTable_data();
    void keyTable();
    void shiftStateIsNotRead();
    void menuTable_data();
    void menuTable();
    void spinRunsAHundredAndFiftyThreeRefreshedDraws();
};

void TestKeys::keyTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Effect>("effect");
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
    LogicFixture f;
    f.form.Click(MenuItem::mnuColor); // so that C has something to do
    f.window.calls.clear();
    f.random.calls = 0;
    auto vk = static_cast<std::int16_t>(code);
    f.form.KeyDown(vk, 0);
    QCOMPARE(effectOf(f, f.random.calls), effect);
    QCOMPARE(int(vk), code); // the handler leaves the code as it was
}

void TestKeys::shiftStateIsNotRead()
{
    for (std::int16_t shift : {0, 1, 2, 3, 4, 7, -1}) {
        LogicFixture f;
        f.random.drawEndingIn(r2For(77));
        std::int16_t n = 'N';
        f.form.KeyDown(n, shift);
        QCOMPARE(int(f.form.state().QuoteIndex), 77);
    }
}

void TestKeys::menuTable_data()
{
    QTest::addColumn<MenuItem>("item");
    QTest::addColumn<Effect>("effect");
    QTest::newRow("mnuAbout") << MenuItem::mnuAbout << Effect::About;
    QTest::newRow("mnuPrev") << MenuItem::mnuPrev << Effect::Previous;
    QTest::newRow("mnuPrint") << MenuItem::mnuPrint << Effect::Save;
    QTest::newRow("mnuColor") << MenuItem::mnuColor << Effect::Mode;
    QTest::newRow("mnuBW") << MenuItem::mnuBW << Effect::Mode;
    QTest::newRow("mnuWB") << MenuItem::mnuWB << Effect::Mode;
    QTest::newRow("mnuSpin") << MenuItem::mnuSpin << Effect::Spin;
}

void TestKeys::menuTable()
{
    QFETCH(MenuItem, item);
    QFETCH(Effect, effect);
    LogicFixture f;
    f.form.Click(item);
    QCOMPARE(effectOf(f, f.random.calls), effect);
}

void TestKeys::spinRunsAHundredAndFiftyThreeRefreshedDraws()
{
    LogicFixture f;
    // Draw n of the series (1-based) shows index n.
    f.random.script = [](long call) { return r2For(int(call / 2000) + 1); };
    f.random.recordArguments = false;
    f.key('Z');
    QCOMPARE(f.random.calls, 153L * 2000);
    QCOMPARE(int(f.form.state().SpinRound), 154);
    QCOMPARE(f.window.refreshes, 153);
    QCOMPARE(f.window.beeps, 1);
    // Every round refreshes before it draws; the beep comes last.
    QCOMPARE(f.window.calls.first(), QStringLiteral("refreshLabel"));
    QCOMPARE(f.window.calls.last(), QStringLiteral("beep"));
    QCOMPARE(f.window.calls.count("setTitle"), 153);
    // The 153rd draw is shown, the 152nd is Previous.
    QVERIFY(q(f.window.titleText).endsWith(QStringLiteral("#153")));
    QCOMPARE(f.window.text, f.textOf(153));
    f.key(8);
    QCOMPARE(f.window.text, f.textOf(152));
}

QTEST_APPLESS_MAIN(TestKeys)
#include "tst_keys.moc"
