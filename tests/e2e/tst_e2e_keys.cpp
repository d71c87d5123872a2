// Every command of the key and menu tables in the real window, by real X keys.
// What the label shows is read back through Save: the saved bytes are the
// label's text exactly.
#include "core/palette.h"
#include "reliability.h"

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
    const QByteArray before = app.savedBytes();
    app.key(QStringLiteral("s"));
    QElapsedTimer t;
    t.start();
    while (app.savedBytes().size() == before.size() && t.elapsed() < 5000)
        QThread::msleep(10);
    return app.savedBytes().mid(before.size());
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
    const sapienta::Rgb c = sapienta::Palette16(static_cast<std::int16_t>(paletteIndex));
    return qRgb(c.r, c.g, c.b);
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
    QString title = app.title();
    int second = first;
    while (second == first) { // draw until the label shows another passage
        app.key(QStringLiteral("n"));
        app.settle(50);
        title = app.title();
        second = drawnIndex(title);
    }
    QVERIFY(first && second);
    app.key(QStringLiteral("BackSpace"));
    QCOMPARE(saveAndRead(app), entryFor(first));
    QCOMPARE(app.title(), title); // the title keeps the last draw's number
}

void TestE2eKeys::otherKeysChangeNothing()
{
    XApp app;
    QVERIFY(app.start());
    const QString title = app.drawWith(QStringLiteral("n"));
    app.settle();
    const QImage before = app.grab();
    for (const char *k : {"a", "A", "1", "0", "KP_5", "Left", "Right", "Up", "Down", "F2", "Home", "Delete", "x", "c"})
        app.key(QString::fromLatin1(k));
    app.settle(300);
    QCOMPARE(app.title(), title);
    QCOMPARE(app.grab(), before);
    QVERIFY(app.running());
}

void TestE2eKeys::displayModesFromTheMenu()
{
    XApp app;
    QVERIFY(app.start());
    app.settle();
    QVERIFY(share(app.grab(), qRgb(0, 0, 0)) > 0.7); // WhiteBlack at start-up

    app.menu(3, 1); // Display > BlackWhite
    app.settle(300);
    QImage shot = app.grab();
    QVERIFY(share(shot, qRgb(255, 255, 255)) > 0.7);
    QVERIFY(share(shot, qRgb(0, 0, 0)) > 0.02);

    app.menu(3, 2); // Display > WhiteBlack
    app.settle(300);
    shot = app.grab();
    QVERIFY(share(shot, qRgb(0, 0, 0)) > 0.7);
    QVERIFY(share(shot, qRgb(255, 255, 255)) > 0.02);

    app.menu(3, 0); // Display > Color: a palette color on black
    app.settle(300);
    shot = app.grab();
    QVERIFY(share(shot, qRgb(0, 0, 0)) > 0.7);
    double text = 0;
    for (int i = 1; i <= 15; ++i)
        text = std::max(text, share(shot, rgbOf(i)));
    QVERIFY2(text > 0.02, "the text should be in one of the palette's colors 1..15");

    // C in Color mode: new text and background colors; the background is
    // 1..15, never black.
    app.key(QStringLiteral("c"));
    app.settle(300);
    shot = app.grab();
    const QRgb corner = shot.pixel(2, shot.height() - 3);
    bool inPalette = false;
    for (int i = 1; i <= 15; ++i)
        inPalette |= corner == rgbOf(i);
    QVERIFY2(inPalette, qPrintable(QString::number(corner, 16)));

    // The next draw brings the black background back.
    app.key(QStringLiteral("n"));
    app.settle(300);
    QCOMPARE(app.grab().pixel(2, shot.height() - 3), qRgb(0, 0, 0));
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
