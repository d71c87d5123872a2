// The window with the title bar of a window manager that tells the frame only
// once it has taken the window: KWin on X11 (with-kwin.sh --x11) sets
// _NET_FRAME_EXTENTS but does not answer a request for it before the window
// is shown. On a screen too short for the window as designed, the whole
// window, title bar included, stays on the screen, centred, at the golden
// ratio, and as big as the screen lets it be. One row of the table runs per
// screen (tests/e2e/CMakeLists.txt picks it with the row's name): the X
// server's size and the Xft.dpi set before the manager started.
#include "xapp.h"

#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace sapienta::e2e;

namespace {

const double kGolden = (std::sqrt(5.0) + 1.0) / 2.0;

// The numbers of a window's CARDINAL property, in device pixels.
QList<int> cardinals(xcb_connection_t *c, xcb_window_t window, const char *name)
{
    QList<int> values;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, name), XCB_ATOM_CARDINAL, 0, 64), nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            values << static_cast<int>(v[i]);
    }
    std::free(r);
    return values;
}

} // namespace

class TestE2eFrameFit : public QObject {
    Q_OBJECT
private slots:
    void theWindowAndItsTitleBarFitTheScreen_data();
    void theWindowAndItsTitleBarFitTheScreen();
};

void TestE2eFrameFit::theWindowAndItsTitleBarFitTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("dpi"); // Xft.dpi, 0 where it is not set

    QTest::newRow("1280x600") << QSize(1280, 600) << 0;
    QTest::newRow("1920x1080_dpi192") << QSize(1920, 1080) << 192;
    QTest::newRow("3840x2160_dpi384") << QSize(3840, 2160) << 384;
}

void TestE2eFrameFit::theWindowAndItsTitleBarFitTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, dpi);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    QVERIFY2(QSize(root->width_in_pixels, root->height_in_pixels) == screen,
             "run under with-xvfb.sh --size of this row");
    const QString resources = run(QStringLiteral("xrdb"), {QStringLiteral("-query")});
    QVERIFY2(dpi == 0 ? !resources.contains(QLatin1String("Xft.dpi"))
                      : resources.contains(QStringLiteral("Xft.dpi:\t%1").arg(dpi)),
             qPrintable(QStringLiteral("run under with-kwin.sh --x11 --dpi %1; the resources: %2").arg(dpi).arg(resources)));
    const QList<int> work = cardinals(c, root->root, "_NET_WORKAREA");
    const QRect area = work.size() >= 4 ? QRect(work[0], work[1], work[2], work[3])
                                        : QRect(QPoint(0, 0), screen);
    const double scale = dpi == 0 ? 1.0 : dpi / 96.0;

    XApp app;
    QVERIFY(app.start());
    // Settled: the frame the manager set once it took the window (which a
    // busy manager does late) has been fitted to.
    const auto window = static_cast<xcb_window_t>(app.window());
    const QList<int> extents = pollUntil([&] { return cardinals(c, window, "_NET_FRAME_EXTENTS"); },
                                         [](const QList<int> &v) { return v.size() == 4; }, 5000);
    QCOMPARE(extents.size(), 4);
    app.settle(300);
    const QRect client = app.geometry();
    const QRect frame = client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    qInfo("screen %dx%d at Xft.dpi %d, work area %dx%d at %d,%d; window %dx%d at %d,%d, title bar %d; "
          "with its frame %dx%d at %d,%d",
          screen.width(), screen.height(), dpi, area.width(), area.height(), area.x(), area.y(), client.width(),
          client.height(), client.x(), client.y(), extents[2], frame.width(), frame.height(), frame.x(), frame.y());
    QVERIFY2(extents[2] > 0, "no title bar: the manager draws none");

    // All of it on the screen: title bar, menu, the bottom of the passage.
    QVERIFY2(area.contains(frame), "the window with its title bar runs off the screen");
    // Centred, to the rounding of the scale.
    const int slack = static_cast<int>(std::ceil(scale)) + 1;
    QVERIFY(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= slack);
    QVERIFY(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= slack);
    // Golden ratio.
    QVERIFY2(std::abs(client.width() / kGolden - client.height()) <= 0.5 * scale + 0.5,
             qPrintable(QStringLiteral("%1x%2").arg(client.width()).arg(client.height())));
    // And no smaller than it must be: too short for the design window, it
    // takes the height the title bar leaves.
    const QSize design = QSize(1067, 659) * scale;
    QVERIFY(area.height() < design.height() + extents[2] + extents[3]);
    QVERIFY2(frame.height() >= area.height() - 2 * slack,
             qPrintable(QStringLiteral("%1 of %2 rows used").arg(frame.height()).arg(area.height())));

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
    xcb_disconnect(c);
}

QTEST_MAIN(TestE2eFrameFit)
#include "tst_e2e_frame_fit.moc"
