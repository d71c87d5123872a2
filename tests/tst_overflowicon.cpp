// The menu bar's overflow button under the wrapped application style: no
// icon, and no image-format plugin loaded, until the button shows; then the
// style's own icon, there before the button's first paint.
#include "widgets/overflowicon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using namespace sapienta;

namespace {

bool imageFormatPluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}

QToolButton *overflowButton(QMenuBar *bar)
{
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

// Notes whether the button had its icon when it was first painted.
class FirstPaint final : public QObject {
public:
    bool painted = false;
    bool hadIcon = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            hadIcon = !static_cast<QToolButton *>(watched)->icon().isNull();
        }
        return false;
    }
};

void addItems(QMenuBar *bar, int count)
{
    for (int i = 0; i < count; ++i)
        bar->addAction(QStringLiteral("Item number %1").arg(i));
}

} // namespace

class TestOverflowIcon : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // In this order: the second one loads the plugins.
    void aMenuThatFitsLeavesTheIconAndThePluginsOut();
    void theButtonShowsWithTheStylesIcon();
};

void TestOverflowIcon::initTestCase()
{
    QVERIFY2(!imageFormatPluginLoaded(), "loaded before any window");
    wrapApplicationStyle();
}

void TestOverflowIcon::aMenuThatFitsLeavesTheIconAndThePluginsOut()
{
    QMainWindow window;
    QMenuBar *bar = menuBarWithIconOnShow(window);
    addItems(bar, 3);
    window.resize(800, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton *button = overflowButton(bar);
    QVERIFY(button);
    QVERIFY(!button->isVisible());
    QVERIFY(button->icon().isNull());
    QVERIFY(!imageFormatPluginLoaded());
    // The rest of the style is the one it wraps.
    QCOMPARE(bar->style(), QApplication::style());
    QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).isNull());
}

void TestOverflowIcon::theButtonShowsWithTheStylesIcon()
{
    QMainWindow window;
    QMenuBar *bar = menuBarWithIconOnShow(window);
    addItems(bar, 12);
    QToolButton *button = overflowButton(bar);
    QVERIFY(button);
    QVERIFY(button->icon().isNull());
    FirstPaint firstPaint;
    button->installEventFilter(&firstPaint);

    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(button->isVisible());
    QTRY_VERIFY(firstPaint.painted);
    QVERIFY(firstPaint.hadIcon);

    // The icon the menu bar would have had: the same pixels at every size
    // and scale.
    const QIcon expected = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, bar);
    QVERIFY(!expected.isNull());
    QCOMPARE(button->icon().availableSizes(), expected.availableSizes());
    for (const int size : {8, 16, 32})
        for (const qreal scale : {1.0, 1.5, 2.0})
            QCOMPARE(button->icon().pixmap(QSize(size, size), scale).toImage(),
                     expected.pixmap(QSize(size, size), scale).toImage());
}

QTEST_MAIN(TestOverflowIcon)
#include "tst_overflowicon.moc"
