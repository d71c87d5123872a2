// The title bar the window draws where the compositor draws none, on its own
// window offscreen: across the top, the title centred and kept off the
// buttons, GNOME's active and inactive looks, the two buttons by name and
// what a click on each does, and nothing from a double click.
#include "widgets/titlebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

using namespace sapienta;

namespace {

// The bar's bottom row: darker while the window is active.
constexpr QRgb kActiveBorder = 0xffbfb8b1;
constexpr QRgb kInactiveBorder = 0xffd5d0cc;

struct Window {
    QWidget window;
    TitleBar *bar;
    Window() : bar(new TitleBar(&window))
    {
        window.setWindowTitle(QStringLiteral("Solomon's Wis\u00D0om  Quo\u2020e   #123"));
        window.resize(1067, 659 + TitleBar::kHeight);
        window.show();
    }
    QAbstractButton *button(const char *name) const { return bar->findChild<QAbstractButton *>(QLatin1String(name)); }
    QRgb borderPixel() const { return bar->grab().toImage().pixel(bar->width() / 2, TitleBar::kHeight - 1); }
};

} // namespace

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void standsAcrossTheTopWithTwoNamedButtons();
    void theTitleStaysCentredAndOffTheButtons();
    void looksInactiveOnlyOnceAnotherWindowIsActive();
    void minimizeMinimizesAndCloseCloses();
    void aDoubleClickChangesNothing();
};

void TestTitleBar::standsAcrossTheTopWithTwoNamedButtons()
{
    Window w;
    QCOMPARE(w.bar->geometry(), QRect(0, 0, 1067, 37));
    w.window.resize(800, 600);
    QCOMPARE(w.bar->width(), 800);
    QAbstractButton *minimize = w.button("titleBarMinimize");
    QAbstractButton *close = w.button("titleBarClose");
    QVERIFY(minimize && close);
    QCOMPARE(minimize->accessibleName(), QStringLiteral("Minimize"));
    QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
    // Round buttons of 28 at the right edge, close outermost; no third one.
    QCOMPARE(close->geometry(), QRect(800 - 4 - 28, 4, 28, 28));
    QCOMPARE(minimize->geometry(), QRect(800 - 4 - 28 - 6 - 28, 4, 28, 28));
    QCOMPARE(w.bar->findChildren<QAbstractButton *>().size(), 2);
    // The keys stay the window's.
    QCOMPARE(minimize->focusPolicy(), Qt::NoFocus);
    QCOMPARE(close->focusPolicy(), Qt::NoFocus);
}

void TestTitleBar::theTitleStaysCentredAndOffTheButtons()
{
    Window w;
    const QRect title = w.bar->titleRect();
    QVERIFY(title.width() > 100);
    QVERIFY(std::abs(title.center().x() - w.bar->width() / 2) <= 1);
    // A title longer than the room: from the left edge to the buttons.
    w.window.setWindowTitle(QString(400, QLatin1Char('W')));
    const QRect longTitle = w.bar->titleRect();
    QVERIFY(longTitle.right() < w.button("titleBarMinimize")->x());
    QVERIFY(longTitle.left() >= 0);
}

void TestTitleBar::looksInactiveOnlyOnceAnotherWindowIsActive()
{
    Window w;
    // A new window is taken for the active one before it is told.
    QCOMPARE(w.borderPixel(), kActiveBorder);
    w.window.activateWindow();
    QTRY_VERIFY(w.window.isActiveWindow());
    QCOMPARE(w.borderPixel(), kActiveBorder);
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(!w.window.isActiveWindow());
    QCOMPARE(w.borderPixel(), kInactiveBorder);
    w.window.activateWindow();
    QTRY_VERIFY(w.window.isActiveWindow());
    QCOMPARE(w.borderPixel(), kActiveBorder);
}

void TestTitleBar::minimizeMinimizesAndCloseCloses()
{
    Window w;
    QTest::mouseClick(w.button("titleBarMinimize"), Qt::LeftButton);
    QTRY_VERIFY(w.window.isMinimized());
    w.window.showNormal();
    QTest::mouseClick(w.button("titleBarClose"), Qt::LeftButton);
    QTRY_VERIFY(!w.window.isVisible());
}

void TestTitleBar::aDoubleClickChangesNothing()
{
    Window w;
    const QRect before = w.window.geometry();
    const Qt::WindowStates states = w.window.windowState();
    QTest::mouseDClick(w.bar, Qt::LeftButton, {}, QPoint(100, 18));
    QCoreApplication::processEvents();
    QCOMPARE(w.window.windowState(), states);
    QCOMPARE(w.window.geometry(), before);
    QVERIFY(w.window.isVisible());
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
