// Where the window goes on small and scaled screens: as designed wherever it
// fits, else shrunk by one factor until it fits the free area with its frame,
// golden ratio kept, centred.
#include "app/windowfit.h"

#include <QTest>

#include <cmath>

using namespace sapienta;

Q_DECLARE_METATYPE(sapienta::ScreenArea)
Q_DECLARE_METATYPE(sapienta::FrameMargins)
Q_DECLARE_METATYPE(sapienta::PixelSize)
Q_DECLARE_METATYPE(std::optional<sapienta::PixelSize>)
Q_DECLARE_METATYPE(sapienta::WindowFit)
Q_DECLARE_METATYPE(std::vector<sapienta::WindowFit>)

namespace {

constexpr double kDpi = 96.0;
const double kGolden = (std::sqrt(5.0) + 1.0) / 2.0;
// openbox's default theme: a 20-pixel title bar and 1-pixel borders.
const FrameMargins kOpenbox{1, 20, 1, 1};

int outerWidth(const WindowFit &fit, const FrameMargins &frame)
{
    return fit.width + frame.left + frame.right;
}

int outerHeight(const WindowFit &fit, const FrameMargins &frame)
{
    return fit.height + frame.top + frame.bottom;
}

bool inside(const WindowFit &fit, const FrameMargins &frame, const ScreenArea &area)
{
    return fit.x >= area.x && fit.y >= area.y && fit.x + outerWidth(fit, frame) <= area.x + area.width
           && fit.y + outerHeight(fit, frame) <= area.y + area.height;
}

// Centred to the pixel: the space left and right (above and below) differs by
// at most the one pixel an odd remainder leaves.
bool centred(const WindowFit &fit, const FrameMargins &frame, const ScreenArea &area)
{
    const int left = fit.x - area.x, right = area.x + area.width - fit.x - outerWidth(fit, frame);
    const int top = fit.y - area.y, bottom = area.y + area.height - fit.y - outerHeight(fit, frame);
    return std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1;
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void bigEnoughScreensChangeNothing_data();
    void bigEnoughScreensChangeNothing();
    void smallScreensShrinkTheWholeWindowUntilItFits_data();
    void smallScreensShrinkTheWholeWindowUntilItFits();
    void everyAreaGetsTheLargestWindowThatFits();
    void aScreenTooSmallForAnyScaleKeepsTheMenuOnIt();
    void theCompositorIsAskedOnlyWhereQtsScreenMayBeWrong_data();
    void theCompositorIsAskedOnlyWhereQtsScreenMayBeWrong();
    void theCompositorsRoomCountsWhereItIsLess_data();
    void theCompositorsRoomCountsWhereItIsLess();
    void theSmallestOutputIsFittedUntilTheOutputIsTold_data();
    void theSmallestOutputIsFittedUntilTheOutputIsTold();
};

void TestWindowFit::bigEnoughScreensChangeNothing_data()
{
    QTest::addColumn<ScreenArea>("area");
    QTest::addColumn<FrameMargins>("frame");
    QTest::newRow("1920x1080 bare") << ScreenArea{0, 0, 1920, 1080} << FrameMargins{};
    QTest::newRow("1920x1080 framed") << ScreenArea{0, 0, 1920, 1080} << kOpenbox;
    QTest::newRow("1366x768 framed") << ScreenArea{0, 0, 1366, 768} << kOpenbox;
    QTest::newRow("1280x720 framed") << ScreenArea{0, 0, 1280, 720} << kOpenbox;
    QTest::newRow("1920x1200 with a top panel") << ScreenArea{0, 32, 1920, 1168} << kOpenbox;
    // Exactly as big as the framed window: still as designed.
    QTest::newRow("exact fit") << ScreenArea{0, 0, 1069, 680} << kOpenbox;
}

void TestWindowFit::bigEnoughScreensChangeNothing()
{
    QFETCH(ScreenArea, area);
    QFETCH(FrameMargins, frame);
    const WindowFit fit = fitWindow(area, frame, kDpi);
    QCOMPARE(fit.scale, 1.0);
    QCOMPARE(fit.width, 1067);
    QCOMPARE(fit.height, 659);
    QVERIFY(inside(fit, frame, area));
    QVERIFY(centred(fit, frame, area));
}

void TestWindowFit::smallScreensShrinkTheWholeWindowUntilItFits_data()
{
    QTest::addColumn<ScreenArea>("area");
    QTest::addColumn<FrameMargins>("frame");
    QTest::newRow("800x600") << ScreenArea{0, 0, 800, 600} << kOpenbox;
    QTest::newRow("1024x768") << ScreenArea{0, 0, 1024, 768} << kOpenbox;
    // 1920x1080 at 200 %: 960x540 logical pixels.
    QTest::newRow("1920x1080 at scale 2") << ScreenArea{0, 0, 960, 540} << kOpenbox;
    QTest::newRow("1280x720 with a bottom panel") << ScreenArea{0, 0, 1280, 660} << kOpenbox;
    QTest::newRow("1024x768 with a left panel") << ScreenArea{64, 0, 960, 768} << kOpenbox;
    QTest::newRow("1068 wide, one pixel short") << ScreenArea{0, 0, 1068, 768} << kOpenbox;
    // A compositor's client-side frame: wide shadows, a tall title bar.
    QTest::newRow("960x540 thick frame") << ScreenArea{0, 27, 960, 513} << FrameMargins{24, 61, 24, 24};
}

void TestWindowFit::smallScreensShrinkTheWholeWindowUntilItFits()
{
    QFETCH(ScreenArea, area);
    QFETCH(FrameMargins, frame);
    const WindowFit fit = fitWindow(area, frame, kDpi);
    qInfo("%dx%d at %d,%d: %dx%d at %d,%d, scale %.4f", area.width, area.height, area.x, area.y, fit.width,
          fit.height, fit.x, fit.y, fit.scale);
    QVERIFY(fit.scale < 1.0 && fit.scale >= kSmallestWindowScale);
    QVERIFY(inside(fit, frame, area));
    QVERIFY(centred(fit, frame, area));
    // Golden ratio: the height is the width over it, to the pixel.
    QVERIFY(std::abs(fit.width / kGolden - fit.height) <= 0.5);
    // One factor for the whole window: the 16000 twips at that scale give
    // back exactly the width, so the view's sizes and fonts agree with it.
    QCOMPARE(std::lround(designWindowWidth(kDpi) * fit.scale), long(fit.width));
    // The largest that fits: one pixel wider would not.
    const int wider = fit.width + 1;
    QVERIFY(wider + frame.left + frame.right > area.width
            || windowHeightFor(wider) + frame.top + frame.bottom > area.height);
}

void TestWindowFit::everyAreaGetsTheLargestWindowThatFits()
{
    // Every free area from small to roomy: the window fits and is centred, it
    // is never smaller on a bigger area, and it is the design size once the
    // area holds that.
    const FrameMargins frame = kOpenbox;
    for (int w = 320; w <= 1400; w += 7) {
        int previous = 0;
        for (int h = 240; h <= 900; h += 3) {
            const ScreenArea area{0, 0, w, h};
            const WindowFit fit = fitWindow(area, frame, kDpi);
            const QString where = QStringLiteral("%1x%2: %3x%4 scale %5")
                                      .arg(w).arg(h).arg(fit.width).arg(fit.height).arg(fit.scale);
            QVERIFY2(inside(fit, frame, area) && centred(fit, frame, area), qPrintable(where));
            QVERIFY2(fit.width >= previous, qPrintable(where));
            const bool room = w >= 1069 && h >= 680;
            QVERIFY2((fit.scale == 1.0) == room, qPrintable(where));
            QVERIFY2(std::lround(designWindowWidth(kDpi) * fit.scale) == fit.width, qPrintable(where));
            previous = fit.width;
        }
    }
}

void TestWindowFit::aScreenTooSmallForAnyScaleKeepsTheMenuOnIt()
{
    const ScreenArea area{10, 20, 200, 120};
    const WindowFit fit = fitWindow(area, kOpenbox, kDpi);
    // A quarter of the 1066.67 pixels, rounded up to whole ones: 267 by 165.
    QCOMPARE(fit.width, 267);
    QCOMPARE(fit.height, 165);
    QCOMPARE(fit.scale, 267.0 / (16000.0 * 96.0 / 1440.0));
    // The frame's top left, where the menu and the title bar are, on the screen.
    QCOMPARE(fit.x, area.x);
    QCOMPARE(fit.y, area.y);
}

void TestWindowFit::theCompositorIsAskedOnlyWhereQtsScreenMayBeWrong_data()
{
    QTest::addColumn<ScreenArea>("screen");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("asked");
    // The design window at 96 dpi is 1067x659: with a frame and panels it
    // wants 1131x787 of the screen.
    QTest::newRow("1920x1080 at scale 1") << ScreenArea{0, 0, 1920, 1080} << 1.0 << false;
    QTest::newRow("exactly the room wanted") << ScreenArea{0, 0, 1131, 787} << 1.0 << false;
    QTest::newRow("one pixel too narrow") << ScreenArea{0, 0, 1130, 787} << 1.0 << true;
    QTest::newRow("one pixel too low") << ScreenArea{0, 0, 1131, 786} << 1.0 << true;
    QTest::newRow("1024x768") << ScreenArea{0, 0, 1024, 768} << 1.0 << true;
    QTest::newRow("second output, roomy") << ScreenArea{1920, 0, 1920, 1080} << 1.0 << false;
    // Scaled, Qt's size may be the output mode's, so it is asked even so.
    QTest::newRow("3840x2160 at scale 2") << ScreenArea{0, 0, 3840, 2160} << 2.0 << true;
    QTest::newRow("1920x1080 at scale 1.25") << ScreenArea{0, 0, 1920, 1080} << 1.25 << true;
}

void TestWindowFit::theCompositorIsAskedOnlyWhereQtsScreenMayBeWrong()
{
    QFETCH(ScreenArea, screen);
    QFETCH(double, ratio);
    QFETCH(bool, asked);
    const PixelSize wanted = roomWanted(PixelSize{1067, 659});
    QCOMPARE(wanted, (PixelSize{1131, 787}));
    QCOMPARE(asksOutputRoom(screen, ratio, wanted), asked);
}

void TestWindowFit::theCompositorsRoomCountsWhereItIsLess_data()
{
    QTest::addColumn<ScreenArea>("available");
    QTest::addColumn<ScreenArea>("screen");
    QTest::addColumn<std::optional<PixelSize>>("outputRoom");
    QTest::addColumn<ScreenArea>("fitted");
    QTest::newRow("no word from the compositor: Qt's free area")
        << ScreenArea{0, 32, 1920, 1048} << ScreenArea{0, 0, 1920, 1080} << std::optional<PixelSize>{}
        << ScreenArea{0, 32, 1920, 1048};
    // Qt told the mode's 1920x1080 of an output at scale 2: 960x540 counts.
    QTest::newRow("scaled output, the panel inside the room")
        << ScreenArea{0, 32, 1920, 1048} << ScreenArea{0, 0, 1920, 1080} << std::optional(PixelSize{960, 540})
        << ScreenArea{0, 32, 960, 508};
    QTest::newRow("second output: the room from its own corner")
        << ScreenArea{1920, 0, 1920, 1080} << ScreenArea{1920, 0, 1920, 1080} << std::optional(PixelSize{1280, 720})
        << ScreenArea{1920, 0, 1280, 720};
    QTest::newRow("a room wider than the free area keeps the free area's width")
        << ScreenArea{64, 0, 960, 768} << ScreenArea{0, 0, 1024, 768} << std::optional(PixelSize{1024, 600})
        << ScreenArea{64, 0, 960, 600};
    QTest::newRow("a room beside the free area: none")
        << ScreenArea{1000, 0, 920, 1080} << ScreenArea{0, 0, 1920, 1080} << std::optional(PixelSize{1000, 1080})
        << ScreenArea{0, 0, 0, 0};
}

void TestWindowFit::theCompositorsRoomCountsWhereItIsLess()
{
    QFETCH(ScreenArea, available);
    QFETCH(ScreenArea, screen);
    QFETCH(std::optional<PixelSize>, outputRoom);
    QFETCH(ScreenArea, fitted);
    const ScreenArea area = roomToFit(available, screen, outputRoom);
    QCOMPARE(area.x, fitted.x);
    QCOMPARE(area.y, fitted.y);
    QCOMPARE(area.width, fitted.width);
    QCOMPARE(area.height, fitted.height);
}

void TestWindowFit::theSmallestOutputIsFittedUntilTheOutputIsTold_data()
{
    // Fits as fitWindow gives them at 96 dpi: a 1920x1080 output at scale 1,
    // one at scale 2 (960x540 of room), and a 1366x768 one at x 1920.
    const WindowFit roomy{1.0, 1067, 659, 426, 210};
    const WindowFit halved{0.819375, 874, 540, 43, 0};
    const WindowFit laptop{1.0, 1067, 659, 2069, 54};
    QTest::addColumn<WindowFit>("onItsScreen");
    QTest::addColumn<std::vector<WindowFit>>("onOthers");
    QTest::addColumn<bool>("toldOnShow");
    QTest::addColumn<bool>("told");
    QTest::addColumn<WindowFit>("fit");
    QTest::addColumn<bool>("waits");
    QTest::newRow("Wayland, not told: the scaled output's, on the roomy one")
        << roomy << std::vector{halved} << true << false << halved << true;
    QTest::newRow("Wayland, not told: its own where it is the smallest")
        << halved << std::vector{roomy} << true << false << halved << true;
    QTest::newRow("Wayland, not told, three outputs: the smallest of all")
        << roomy << std::vector{laptop, halved} << true << false << halved << true;
    QTest::newRow("Wayland, not told, alike: its own, where it stands")
        << roomy << std::vector{laptop} << true << false << roomy << true;
    QTest::newRow("Wayland, told: its own, however big")
        << roomy << std::vector{halved} << true << true << roomy << false;
    QTest::newRow("Wayland, one output: its own at once") << halved << std::vector<WindowFit>{} << true << false
                                                          << halved << false;
    QTest::newRow("X11: placed where the toolkit says, its own at once")
        << roomy << std::vector{halved} << false << false << roomy << false;
}

void TestWindowFit::theSmallestOutputIsFittedUntilTheOutputIsTold()
{
    QFETCH(WindowFit, onItsScreen);
    QFETCH(std::vector<WindowFit>, onOthers);
    QFETCH(bool, toldOnShow);
    QFETCH(bool, told);
    QFETCH(WindowFit, fit);
    QFETCH(bool, waits);
    const ChosenFit chosen = fitUntilOutputTold(OutputFits{onItsScreen, onOthers, toldOnShow, told});
    QVERIFY(chosen.fit == fit);
    QCOMPARE(chosen.waitsForOutput, waits);
}

QTEST_APPLESS_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
