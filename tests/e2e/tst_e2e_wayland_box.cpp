// The window's boxes as a native Wayland client in weston: About and the
// failed-save message open inside the window, with their whole title on their
// first line, no second top-level window, the keyboard left with the window;
// keys other than the box's own reach nothing beneath it; once it is closed
// the window has the keys again.
#include "widgets/mainwindow.h"
#include "support/fakewriter.h"
#include "support/scriptedrandom.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// The About box's title as a user reads it.
const QString kAboutBoxTitle = QStringLiteral("Sapienta!       The gift of Wisdom that keeps on giving .......");

// Runs `check` once a box is up inside `window`, then presses Return on it.
// A box that comes up as a window of its own sets `ownWindow` and is closed.
void onBoxInside(QWidget &window, bool &ownWindow, std::function<void(QMessageBox &, QLabel &)> check)
{
    QTimer::singleShot(20, &window, [&window, &ownWindow, check] {
        if (auto *modal = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); modal && modal->isWindow()) {
            ownWindow = true;
            QTest::keyClick(modal->button(QMessageBox::Ok), Qt::Key_Return);
            return;
        }
        auto *box = window.findChild<QMessageBox *>();
        auto *title = window.findChild<QLabel *>(QStringLiteral("boxTitle"));
        if (!box || !title || !box->isVisible()) {
            onBoxInside(window, ownWindow, check);
            return;
        }
        check(*box, *title);
        // Closed whatever the checks found, so that a failure cannot hang.
        QTest::keyClick(box->button(QMessageBox::Ok), Qt::Key_Return);
    });
}

int visibleTopLevels()
{
    int n = 0;
    for (const QWindow *w : QGuiApplication::topLevelWindows())
        n += w->isVisible();
    return n;
}

} // namespace

class TestE2eWaylandBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boxesOpenInsideTheWindowWithTheirWholeTitle_data();
    void boxesOpenInsideTheWindowWithTheirWholeTitle();
};

void TestE2eWaylandBox::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             "run under with-xvfb.sh with-weston.sh (QT_QPA_PLATFORM=wayland)");
}

void TestE2eWaylandBox::boxesOpenInsideTheWindowWithTheirWholeTitle_data()
{
    QTest::addColumn<bool>("failedSave");
    QTest::addColumn<QString>("boxTitle");
    QTest::newRow("About") << false << kAboutBoxTitle;
    QTest::newRow("failed save") << true << QStringLiteral("Sapienta");
}

void TestE2eWaylandBox::boxesOpenInsideTheWindowWithTheirWholeTitle()
{
    QFETCH(bool, failedSave);
    QFETCH(QString, boxTitle);
    ScriptedRandom random;
    FakeWriter writer;
    if (failedSave)
        writer.failReason = "Permission denied";
    MainWindow window(random, writer);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.windowHandle()->isActive());
    const QString before = window.windowTitle();

    bool checked = false, ownWindow = false;
    onBoxInside(window, ownWindow, [&](QMessageBox &box, QLabel &title) {
        checked = true;
        QCOMPARE(title.text(), boxTitle);
        QCOMPARE(box.windowTitle(), boxTitle);
        // All of the title on one line, inside the window.
        QVERIFY2(title.width() >= title.fontMetrics().horizontalAdvance(title.text()),
                 qPrintable(QStringLiteral("title %1 px in %2 px").arg(title.fontMetrics().horizontalAdvance(title.text()))
                                .arg(title.width())));
        QVERIFY(title.height() < 2 * title.fontMetrics().lineSpacing());
        const QRect inWindow(title.mapTo(&window, QPoint(0, 0)), title.size());
        QVERIFY(window.rect().contains(inWindow));
        const QRect boxInWindow(box.mapTo(&window, QPoint(0, 0)), box.size());
        QVERIFY(window.rect().contains(boxInWindow));
        // No window of its own: the keyboard stays with the main window.
        QCOMPARE(visibleTopLevels(), 1);
        QCOMPARE(QGuiApplication::focusWindow(), window.windowHandle());
        QCOMPARE(QApplication::focusWidget(), box.button(QMessageBox::Ok));
        // Keys that are not the box's own reach nothing beneath it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N);
        QCOMPARE(window.windowTitle(), before);
    });
    if (failedSave)
        window.findChild<QAction *>(QStringLiteral("actionSave"))->trigger();
    else
        window.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    QVERIFY2(!ownWindow, "the box came up as a window of its own");
    QVERIFY(checked);
    QVERIFY(!window.findChild<QMessageBox *>() || !window.findChild<QMessageBox *>()->isVisible());

    // The window has the keys again at once: N draws.
    QCOMPARE(QApplication::focusWidget(), &window);
    QTest::keyClick(&window, Qt::Key_N);
    QVERIFY(window.windowTitle() != before);
}

QTEST_MAIN(TestE2eWaylandBox)
#include "tst_e2e_wayland_box.moc"
