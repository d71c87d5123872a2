// The built program in a real X window: what a user sees when it opens, and Esc.
#include "xapp.h"

#include <QTest>
#include <QWindow>

using sapienta::e2e::XApp;

class TestE2eStartup : public QObject {
    Q_OBJECT
private slots:
    void opensCentredWithCaptionAndOpeningPassage();
    void escEndsWithStatusZero();
    void closeBoxEndsWithStatusZero();
    void anotherWindowTakingFocusDoesNotEndIt();
};

void TestE2eStartup::opensCentredWithCaptionAndOpeningPassage()
{
    XApp app;
    QVERIFY(app.start());

    const QString caption = QString(39, QLatin1Char(' ')) + QStringLiteral("God's Wis\u00D0om through Solomon");
    QCOMPARE(caption.size(), 67);
    QCOMPARE(app.title(), caption);

    // No window manager runs, so the outer size is the window's own.
    const QRect g = app.geometry();
    QCOMPARE(g.size(), QSize(1067, 659));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(g.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(g.center().y() - screen.center().y()) <= 1);

    // Mapped is not yet painted: wait until the opening passage is there
    // and the picture holds still.
    app.waitForImage([](const QImage &s) {
        int lit = 0;
        for (int y = 40; y < s.height(); y += 4)
            for (int x = 0; x < s.width(); x += 4)
                lit += s.pixel(x, y) == qRgb(255, 255, 255);
        return lit > 5000 / 16;
    });
    const QImage shot = app.waitForStillImage();
    QCOMPARE(shot.size(), QSize(1067, 659));
    // Below the menu bar: black background, white text in the top rows of the label.
    const int menuBottom = 40;
    int white = 0, black = 0, other = 0;
    for (int y = menuBottom; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (p == qRgb(0, 0, 0))
                ++black;
            else if (p == qRgb(255, 255, 255))
                ++white;
            else
                ++other; // anti-aliased edges
        }
    QVERIFY2(black > white * 3, "the background should be black");
    QVERIFY2(white > 5000, "the opening passage should be drawn in white");
    // The bottom part stays empty: the opening passage is short.
    for (int x = 0; x < shot.width(); x += 7)
        QCOMPARE(shot.pixel(x, shot.height() - 5), qRgb(0, 0, 0));
    // The text is centred: the white pixels' mean column is the middle.
    qint64 sumX = 0, n = 0;
    for (int y = menuBottom; y < 400; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                sumX += x;
                ++n;
            }
    QVERIFY(n > 0);
    QVERIFY(qAbs(static_cast<double>(sumX) / static_cast<double>(n) - shot.width() / 2.0) < 25.0);

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eStartup::escEndsWithStatusZero()
{
    XApp app;
    QVERIFY(app.start());
    // Keys that do nothing leave it running: a draw sent after them is
    // still handled.
    app.key(QStringLiteral("a"));
    app.key(QStringLiteral("Left"));
    QVERIFY(sapienta::e2e::drawnIndex(app.drawWith(QStringLiteral("n"))) != 0);
    QVERIFY(app.running());
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
    QCOMPARE(app.savedBytes(), QByteArray());
}

void TestE2eStartup::closeBoxEndsWithStatusZero()
{
    XApp app;
    QVERIFY(app.start());
    app.closeBox();
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eStartup::anotherWindowTakingFocusDoesNotEndIt()
{
    XApp app;
    QVERIFY(app.start());
    // Another program's window (this test's own) takes the focus, and gives it back.
    QWindow other;
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    sapienta::e2e::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.winId())});
    QVERIFY(app.running());
    other.hide();
    app.focus();
    // The draw comes after the focus went away and back, so the program has
    // handled the loss of focus when it answers it.
    QVERIFY(app.drawWith(QStringLiteral("n")).startsWith(QStringLiteral("Solomon")));
    QVERIFY(app.running());
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eStartup)
#include "tst_e2e_startup.moc"
