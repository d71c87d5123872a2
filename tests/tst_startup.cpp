// Start-up and ending of the window logic, against the recording fake window.
#include "catalogue.h"
#include "fakewindow.h"
#include "fakewriter.h"
#include "form1.h"
#include "runtimeerror.h"
#include "scriptedrandom.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// A window whose client area is given in twips directly, to reach halfway values.
class SizedWindow : public FakeWindow {
public:
    float client[2] = {0, 0};
    float heightSet = 0;
    float widthReadBack = std::numeric_limits<float>::quiet_NaN();
    float clientWidth() const override { return client[0]; }
    float clientHeight() const override { return client[1]; }
    void setWindowHeight(float twips) override
    {
        heightSet = twips;
        FakeWindow::setWindowHeight(twips);
    }
    float windowWidth() const override
    {
        return std::isnan(widthReadBack) ? FakeWindow::windowWidth() : widthReadBack;
    }
};

struct Fixture {
    FakeWindow window;
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form{window, random, writer};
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
    Fixture f;
    const FormState &s = f.form.state();
    QVERIFY(!s.ColorMode.has_value());
    QVERIFY(!s.BlackWhiteMode.has_value());
    QCOMPARE(s.WhiteBlackMode, 0);
    QCOMPARE(s.ColorIndex + s.QuoteIndex + s.DrawRound + s.SpinRound, 0);
    QVERIFY(s.CurrentCaption.empty() && s.PreviousCaption.empty());

    f.form.Load();
    QCOMPARE(s.ColorMode, std::optional<bool>(false));
    QCOMPARE(s.BlackWhiteMode, std::optional<bool>(false));
    QCOMPARE(s.WhiteBlackMode, -1);
    QCOMPARE(s.ColorIndex, 0);
    QCOMPARE(s.QuoteIndex, 0);
    QCOMPARE(s.DrawRound, 0);
    QCOMPARE(s.SpinRound, 0);
    QVERIFY(s.CurrentCaption.empty() && s.PreviousCaption.empty());
    QCOMPARE(f.random.randomizes, 1); // seeded once, from the clock
    QCOMPARE(f.random.calls, 0);      // but nothing drawn
    QVERIFY(!f.form.ended());
}

void TestStartup::loadRunsItsStepsInOrder()
{
    Fixture f;
    f.form.Load();
    // No title, no colors: the design caption and white on black stay.
    QCOMPARE(f.window.calls, QStringList({"setWindowWidth", "setWindowHeight", "setLabelWidth",
                                          "setLabelHeight", "setLabelFontSize(36)", "setLabelText"}));
    QCOMPARE(f.window.titleText, std::u16string(u"design caption"));
}

void TestStartup::windowIsGoldenRatioOfTheWidthReadBack_data()
{
    QTest::addColumn<float>("readBack");
    QTest::addColumn<double>("expectedHeight");
    const double phi = (std::sqrt(5.0) + 1.0) / 2.0;
    QTest::newRow("exact 16000") << 16000.0f << 16000.0 / phi;
    QTest::newRow("whole pixels at 96 DPI") << 16005.0f << 16005.0 / phi;
    QTest::newRow("whole pixels at 120 DPI") << 16008.0f << 16008.0 / phi;
}

void TestStartup::windowIsGoldenRatioOfTheWidthReadBack()
{
    QFETCH(float, readBack);
    QFETCH(double, expectedHeight);
    SizedWindow window;
    window.widthReadBack = readBack;
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form(window, random, writer);
    form.Load();
    QCOMPARE(window.heightSet, static_cast<float>(expectedHeight));
    QVERIFY(window.heightSet < 9889.0f || readBack > 16000.0f);
}

void TestStartup::labelCoversClientAreaRoundedToEven_data()
{
    QTest::addColumn<float>("clientW");
    QTest::addColumn<float>("clientH");
    QTest::addColumn<int>("labelW");
    QTest::addColumn<int>("labelH");
    QTest::newRow("whole") << 16005.0f << 9600.0f << 16005 << 9600;
    QTest::newRow("halves go to even") << 16012.5f << 9601.5f << 16012 << 9602;
    QTest::newRow("just past half") << 16012.75f << 9601.25f << 16013 << 9601;
}

void TestStartup::labelCoversClientAreaRoundedToEven()
{
    QFETCH(float, clientW);
    QFETCH(float, clientH);
    QFETCH(int, labelW);
    QFETCH(int, labelH);
    SizedWindow window;
    window.client[0] = clientW;
    window.client[1] = clientH;
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form(window, random, writer);
    form.Load();
    QCOMPARE(int(window.labelWidthTwips), labelW);
    QCOMPARE(int(window.labelHeightTwips), labelH);
}

void TestStartup::opensWithTheOpeningPassage()
{
    Fixture f;
    f.form.Load();
    QCOMPARE(f.window.fontSize, 36.0f);
    QCOMPARE(q(f.window.text),
             QStringLiteral("Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: "
                            "and the knowledge of the holy is understanding."));
    QCOMPARE(f.window.text.size(), std::size_t(113));
    // At 96 DPI: 1067 x 659 pixels, the label 1067 x 640 below a 19-pixel menu bar.
    QCOMPARE(f.window.widthPixels, 1067);
    QCOMPARE(f.window.heightPixels, 659);
    QCOMPARE(int(f.window.labelWidthTwips), 1067 * 15);
    QCOMPARE(int(f.window.labelHeightTwips), 640 * 15);
}

void TestStartup::aFloatingPointFaultStopsStartUp()
{
    SizedWindow window;
    window.widthReadBack = std::numeric_limits<float>::infinity();
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form(window, random, writer);
    try {
        form.Load();
        QFAIL("no error raised");
    } catch (const RuntimeError &e) {
        QCOMPARE(e.kind(), ErrorKind::FloatingPoint);
    }
    QCOMPARE(window.calls, QStringList({"setWindowWidth"})); // went no further
}

void TestStartup::everyWayOutEndsOnce_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("close box (Unload)") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("Deactivate") << 2;
    QTest::newRow("Terminate") << 3;
    QTest::newRow("QuitProgram") << 4;
}

void TestStartup::everyWayOutEndsOnce()
{
    QFETCH(int, way);
    Fixture f;
    f.form.Load();
    std::int16_t cancel = 0;
    std::int16_t esc = 27;
    switch (way) {
    case 0: f.form.Unload(cancel); break;
    case 1: f.form.KeyDown(esc, 0); break;
    case 2: f.form.Deactivate(); break;
    case 3: f.form.Terminate(); break;
    case 4: f.form.QuitProgram(); break;
    }
    QVERIFY(f.form.ended());
    QCOMPARE(f.window.quits, 1);
    // The close that quitting causes comes back as Unload: no second end, and
    // the unload is never cancelled.
    f.form.Unload(cancel);
    QCOMPARE(cancel, 0);
    QCOMPARE(esc, 27); // the key code is left as it was
    QCOMPARE(f.window.quits, 1);
    QCOMPARE(f.window.messageBoxes, 0); // nothing asked on the way out
}

void TestStartup::nothingRunsAfterTheEnd()
{
    Fixture f;
    f.form.Load();
    f.form.QuitProgram();
    const QStringList before = f.window.calls;
    std::int16_t n = 'N';
    f.form.KeyDown(n, 0);
    f.form.Label1Click();
    f.form.Click(MenuItem::mnuSpin);
    QCOMPARE(f.window.calls, before);
    QCOMPARE(f.random.calls, 0);
}

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
