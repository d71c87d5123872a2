// Every command of the key and menu tables in the real window, by real X keys.
// What the label shows is read back through Save: the saved bytes are the
// label's text exactly.
#include "reliability.h"
#include "support/textmodecolors.h"

#include <QTest>

using sapienta::e2e::XApp;
using sapienta::e2e::drawnIndex;

namespace {

QByteArray entryFor(int index)
{
    return sapienta::e2e::savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(index)));
}

// Saves with S and returns the bytes that this save added.
QByteArray saveAndRead(XApp &app)
{
    return app.saveAndWait();
}

// Share of the label area (below the menu bar) in the given color.
double share(const QImage &shot, QRgb color)
{
    qint64 n = 0, all = 0;
    for (int y = 40; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2, ++all)
            n += shot.pixel(x, y) == color;
    return double(n) / double(all);
}

QRgb rgbOf(int paletteIndex)
{
    const sapienta::Rgb c = sapienta::test::kTextModeColors[paletteIndex];
    return qRgb(c.r, c.g, c.b);
}

bool inPalette(QRgb pixel)
{
    for (int i = 1; i <= 15; ++i)
        if (pixel == rgbOf(i))
            return true;
    return false;
}

} // namespace

class TestE2eKeys : public QObject {
    Q_OBJECT
private slots:
    void drawKeysShowANewPassage_data();
    void drawKeysShowANewPassage();
    void backspaceShowsTheDrawBefore();
    void otherKeysChangeNothing();
    void displayModesFromTheMenu();
    void spinRunsWholeAndKeysWait();
};

void TestE2eKeys::drawKeysShowANewPassage_data()
{
    QTest::addColumn<QString>("key"); // xdotool keysym; "click" for a mouse click
    for (const char *k : {"n", "N", "ctrl+n", "space", "Return", "KP_Enter", "Tab", "shift+Tab", "b", "v", "click"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

void TestE2eKeys::drawKeysShowANewPassage()
{
    QFETCH(QString, key);
    XApp app;
    QVERIFY(app.start());
    QString title = app.title();
    // A draw can land on the index already shown; two in a row hardly can.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (key == QLatin1String("click"))
            app.click(500, 400);
        else
            app.key(key);
        const QString now = app.waitForTitleChange(title);
        const int k = drawnIndex(now);
        QVERIFY2(k != 0, qPrintable(now));
        QCOMPARE(saveAndRead(app), entryFor(k));
        title = now;
    }
    QVERIFY(app.running());
}

void TestE2eKeys::backspaceShowsTheDrawBefore()
{
    XApp app;
    QVERIFY(app.start());
    const int first = drawnIndex(app.drawWith(QStringLiteral("n")));
    QVERIFY(first);
    QString title = app.title();
    int second = first;
    // Draw until the label shows another passage; a draw lands on the one
    // shown once in 567 times, so ten tries are plenty. The save after each
    // draw tells when it has been handled, and what it showed.
    for (int attempt = 0; attempt < 10 && second == first; ++attempt) {
        app.key(QStringLiteral("n"));
        const QByteArray shown = saveAndRead(app);
        if (shown == entryFor(first))
            continue; // the same passage again
        title = app.waitForTitleChange(title);
        second = drawnIndex(title);
        QVERIFY2(second != 0, qPrintable(title));
        QCOMPARE(shown, entryFor(second));
    }
    QVERIFY2(second != first, "ten draws in a row showed the same passage");
    app.key(QStringLiteral("BackSpace"));
    QCOMPARE(saveAndRead(app), entryFor(first));
    QCOMPARE(app.title(), title); // the title keeps the last draw's number
}

void TestE2eKeys::otherKeysChangeNothing()
{
    XApp app;
    QVERIFY(app.start());
    const QString title = app.drawWith(QStringLiteral("n"));
    const int k = drawnIndex(title);
    QVERIFY2(k != 0, qPrintable(title));
    const QImage before = app.waitForStillImage();
    for (const char *key : {"a", "A", "1", "0", "KP_5", "Left", "Right", "Up", "Down", "F2", "Home", "Delete", "x", "c"})
        app.key(QString::fromLatin1(key));
    // Once a save sent after them lands, they have all been handled; it
    // still saves the passage drawn before them.
    QCOMPARE(saveAndRead(app), entryFor(k));
    QCOMPARE(app.title(), title);
    QCOMPARE(app.waitForStillImage(), before);
    QVERIFY(app.running());
}

void TestE2eKeys::displayModesFromTheMenu()
{
    XApp app;
    QVERIFY(app.start());
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // Each step waits until the window shows what the step must show, or
    // for 5 s, and then checks the last picture.
    QImage shot = app.waitForImage([&](const QImage &s) { return share(s, black) > 0.7; });
    QVERIFY(share(shot, black) > 0.7); // WhiteBlack at start-up

    app.menu(3, 1); // Display > BlackWhite
    shot = app.waitForImage([&](const QImage &s) { return share(s, white) > 0.7 && share(s, black) > 0.02; });
    QVERIFY(share(shot, white) > 0.7);
    QVERIFY(share(shot, black) > 0.02);

    app.menu(3, 2); // Display > WhiteBlack
    shot = app.waitForImage([&](const QImage &s) { return share(s, black) > 0.7 && share(s, white) > 0.02; });
    QVERIFY(share(shot, black) > 0.7);
    QVERIFY(share(shot, white) > 0.02);

    app.menu(3, 0); // Display > Color: a palette color on black
    // White text on black is what WhiteBlack shows too, and color 15 is
    // white: a save after the menu tells when it has been handled.
    QCOMPARE(saveAndRead(app), sapienta::e2e::savedEntry(sapienta::kOpeningPassage));
    shot = app.waitForStillImage();
    QVERIFY(share(shot, black) > 0.7);
    double text = 0;
    for (int i = 1; i <= 15; ++i)
        text = std::max(text, share(shot, rgbOf(i)));
    QVERIFY2(text > 0.02, "the text should be in one of the palette's colors 1..15");

    // C in Color mode: new text and background colors; the background is
    // 1..15, never black.
    app.key(QStringLiteral("c"));
    auto corner = [](const QImage &s) { return s.pixel(2, s.height() - 3); };
    shot = app.waitForImage([&](const QImage &s) { return inPalette(corner(s)); });
    QVERIFY2(inPalette(corner(shot)), qPrintable(QString::number(corner(shot), 16)));

    // The next draw brings the black background back.
    app.key(QStringLiteral("n"));
    shot = app.waitForImage([&](const QImage &s) { return corner(s) == black; });
    QCOMPARE(corner(shot), black);
}

void TestE2eKeys::spinRunsWholeAndKeysWait()
{
    XApp app;
    QVERIFY(app.start());
    QElapsedTimer t;
    t.start();
    // Z, then S and Esc at once: both wait for the series and its beep, then
    // act in order, so the 153rd passage is saved and the program ends cleanly.
    sapienta::e2e::xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("5"),
                            QStringLiteral("z"), QStringLiteral("s"), QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(30000), 0);
    qInfo("SPIN, save and quit took %lld ms", static_cast<long long>(t.elapsed()));
    const QByteArray saved = app.savedBytes();
    bool isEntry = false;
    for (int k = 1; k <= 568 && !isEntry; ++k)
        isEntry = saved == entryFor(k);
    QVERIFY2(isEntry, saved.left(80).constData());
}

QTEST_MAIN(TestE2eKeys)
#include "tst_e2e_keys.moc"
