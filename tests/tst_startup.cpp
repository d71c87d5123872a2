// Start-up and ending of the window logic, against the recording fake window.
#include "core/runtimeerror.h"
#include "support/fixture.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// A window whose client area is given in twips directly, to reach halfway values.
class SizedWindow : public FakeView {
public:
    // Width, then height, in twips. Set them before start(), which sizes the label from them.
    float client[2] = {0, 0};
    float heightSet = 0;
    // NaN means that no width was set and FakeView's own is used. Zero or infinity could not mark
    // this, as a test may want them read back; one does use infinity.
    float widthReadBack = std::numeric_limits<float>::quiet_NaN();
    float clientWidth() const override { return client[0]; }
    float clientHeight() const override { return client[1]; }
    void setWindowHeight(float twips) override
    {
        // Kept exactly as the controller passed it, so a test can check the computed height apart
        // from what FakeView does with it.
        heightSet = twips;
        FakeView::setWindowHeight(twips);
    }
    float windowWidth() const override
    {
        // NaN compares unequal even to itself, so only isnan can tell whether a width was set.
        return std::isnan(widthReadBack) ? FakeView::windowWidth() : widthReadBack;
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void stateBeforeAndAfterLoad();
    void loadRunsItsStepsInOrder();
    void windowIsGoldenRatioOfTheWidthReadBack_data();
    void windowIsGoldenRatioOfTheWidthReadBack();
    void labelCoversClientAreaRoundedToEven_data();
    void labelCoversClientAreaRoundedToEven();
    void opensWithTheOpeningPassage();
    void aFloatingPointFaultStopsStartUp();
    void everyWayOutEndsOnce_data();
    void everyWayOutEndsOnce();
    void nothingRunsAfterTheEnd();
};

void TestStartup::stateBeforeAndAfterLoad()
{
    // Start::Later leaves the call of start() to the test, so the state can be looked at before
    // it.
    Fixture f(Start::Later);
    const WindowState &s = f.controller.state();
    QCOMPARE(s.displayMode, DisplayMode::WhiteOnBlack);
    QCOMPARE(s.colorIndex + s.passageIndex + s.drawRound + s.spinRound, 0);
    QVERIFY(s.currentText.empty() && s.previousText.empty());

    f.controller.start();
    QCOMPARE(s.displayMode, DisplayMode::WhiteOnBlack);
    QCOMPARE(s.colorIndex, 0);
    QCOMPARE(s.passageIndex, 0);
    QCOMPARE(s.drawRound, 0);
    QCOMPARE(s.spinRound, 0);
    // The opening passage goes to the label only; the state still holds no current or previous
    // text after start().
    QVERIFY(s.currentText.empty() && s.previousText.empty());
    QCOMPARE(f.random.randomizes, 1); // seeded once, from the clock
    QCOMPARE(f.random.calls, 0);      // but nothing drawn
    QVERIFY(!f.controller.ended());
}

void TestStartup::loadRunsItsStepsInOrder()
{
    Fixture f(Start::Later);
    f.controller.start();
    // No title, no colors: the design caption and white on black stay.
    QCOMPARE(f.view.calls, QStringList({"setWindowWidth", "setWindowHeight", "setLabelWidth",
                                          "setLabelHeight", "setLabelFontSize(36)", "setLabelText"}));
    // start() makes no title call, so the caption the fake window began with is still there.
    QCOMPARE(f.view.titleText, std::u16string(u"design caption"));
}

void TestStartup::windowIsGoldenRatioOfTheWidthReadBack_data()
{
    QTest::addColumn<float>("readBack");
    QTest::addColumn<double>("expectedHeight");
    const double phi = (std::sqrt(5.0) + 1.0) / 2.0;
    QTest::newRow("exact 16000") << 16000.0f << 16000.0 / phi;
    // At 96 DPI a pixel is 15 twips: 16000 / 15 = 1066.67, which rounds to 1067 pixels, or 16005
    // twips.
    QTest::newRow("whole pixels at 96 DPI") << 16005.0f << 16005.0 / phi;
    // At 120 DPI a pixel is 12 twips, and 1334 pixels make 16008. The height must follow this
    // width, not the 16000 of the first row.
    QTest::newRow("whole pixels at 120 DPI") << 16008.0f << 16008.0 / phi;
}

void TestStartup::windowIsGoldenRatioOfTheWidthReadBack()
{
    QFETCH(float, readBack);
    QFETCH(double, expectedHeight);
    BasicFixture<SizedWindow> f(Start::Later);
    f.view.widthReadBack = readBack;
    f.controller.start();
    QCOMPARE(f.view.heightSet, static_cast<float>(expectedHeight));
    // 16000 / 1.618034 is about 9888.54, so the exact row must stay below 9889. The wider rows, at
    // about 9891.6 and 9893.5, pass by the second condition.
    QVERIFY(f.view.heightSet < 9889.0f || readBack > 16000.0f);
}

void TestStartup::labelCoversClientAreaRoundedToEven_data()
{
    QTest::addColumn<float>("clientW");
    QTest::addColumn<float>("clientH");
    QTest::addColumn<int>("labelW");
    QTest::addColumn<int>("labelH");
    QTest::newRow("whole") << 16005.0f << 9600.0f << 16005 << 9600;
    // One half goes down and the other up: 16012.5 to 16012, 9601.5 to 9602. Rounding halves up
    // would give 16013, and cutting off the fraction would give 9601.
    QTest::newRow("halves go to even") << 16012.5f << 9601.5f << 16012 << 9602;
    QTest::newRow("just past half") << 16012.75f << 9601.25f << 16013 << 9601;
}

void TestStartup::labelCoversClientAreaRoundedToEven()
{
    QFETCH(float, clientW);
    QFETCH(float, clientH);
    QFETCH(int, labelW);
    QFETCH(int, labelH);
    BasicFixture<SizedWindow> f(Start::Later);
    f.view.client[0] = clientW;
    f.view.client[1] = clientH;
    f.controller.start();
    QCOMPARE(int(f.view.labelWidthTwips), labelW);
    QCOMPARE(int(f.view.labelHeightTwips), labelH);
}

void TestStartup::opensWithTheOpeningPassage()
{
    // Without Start::Later the fixture has already run start() when the test gets it.
    Fixture f;
    QCOMPARE(f.view.fontSize, 36.0f);
    QCOMPARE(q(f.view.text),
             QStringLiteral("Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: "
                            "and the knowledge of the holy is understanding."));
    // In UTF-16 units: 13 for the citation, 4 for the two line breaks and 96 for the verse.
    QCOMPARE(f.view.text.size(), std::size_t(113));
    // At 96 DPI: 1067 x 659 pixels, the label 1067 x 640 below a 19-pixel menu bar.
    QCOMPARE(f.view.widthPixels, 1067);
    // 16005 twips over the golden ratio are about 9891.6, or 659.4 pixels of 15 twips, rounded to
    // 659. Less the menu bar's 19, this leaves 640 for the label.
    QCOMPARE(f.view.heightPixels, 659);
    QCOMPARE(int(f.view.labelWidthTwips), 1067 * 15);
    QCOMPARE(int(f.view.labelHeightTwips), 640 * 15);
}

void TestStartup::aFloatingPointFaultStopsStartUp()
{
    BasicFixture<SizedWindow> f(Start::Later);
    // Infinity is not NaN, so windowWidth() hands it back, and the height worked out from it
    // cannot be finite.
    f.view.widthReadBack = std::numeric_limits<float>::infinity();
    try {
        f.controller.start();
        // Reached only if start() returns normally; QFAIL then leaves the test at once.
        QFAIL("no error raised");
    } catch (const RuntimeError &e) {
        QCOMPARE(e.kind(), ErrorKind::FloatingPoint);
    }
    // The error comes after the width is set and before FakeView is given a height, so the label
    // is never sized or filled.
    QCOMPARE(f.view.calls, QStringList({"setWindowWidth"})); // went no further
}

void TestStartup::everyWayOutEndsOnce_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("close box") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("quit") << 2;
}

void TestStartup::everyWayOutEndsOnce()
{
    QFETCH(int, way);
    Fixture f;
    switch (way) {
    // In this row windowClosed runs twice, here and again below, and the second call must do
    // nothing.
    case 0: f.controller.windowClosed(); break;
    // 27 is the key code of Esc.
    case 1: f.controller.keyPressed(27); break;
    case 2: f.controller.quit(); break;
    }
    QVERIFY(f.controller.ended());
    QCOMPARE(f.view.quits, 1);
    // The close that quitting causes comes back as windowClosed: no second end.
    f.controller.windowClosed();
    QCOMPARE(f.view.quits, 1);
    QCOMPARE(f.view.messageBoxes, 0); // nothing asked on the way out
}

void TestStartup::nothingRunsAfterTheEnd()
{
    Fixture f;
    f.controller.quit();
    // A copy, holding the calls of start-up and of quitting; anything the three inputs below add
    // to the list would make it differ.
    const QStringList before = f.view.calls;
    f.controller.keyPressed('N');
    f.controller.passageClicked();
    f.controller.run(Command::Spin);
    QCOMPARE(f.view.calls, before);
    // The window calls alone would not show a draw that began without touching the window; the
    // count of random numbers does.
    QCOMPARE(f.random.calls, 0);
}

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
