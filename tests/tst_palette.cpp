/*
 * Checks palette16 against a fixed table, one row for each index from 0 to 15, and checks that the
 * nearest indexes outside that range throw a RuntimeError instead of giving a color.
 */
#include "core/palette.h"
#include "core/runtimeerror.h"

#include <QTest>

using namespace sapienta;

class TestPalette : public QObject {
    Q_OBJECT
private slots:
    void classicTextModeColors_data();
    void classicTextModeColors();
    void outsideTheRangeIsAnError();
};

void TestPalette::classicTextModeColors_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("rgb");
    const char *const expected[] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                    "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                    "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
    for (int i = 0; i < 16; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(expected[i]);
}

void TestPalette::classicTextModeColors()
{
    QFETCH(int, index);
    QFETCH(QString, rgb);
    const Rgb c = palette16(static_cast<std::int16_t>(index));
    // Two digits with a leading zero for each part, so that index 1, with parts 0, 0 and 170,
    // reads "#0000aa".
    QCOMPARE(QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b), rgb);
}

void TestPalette::outsideTheRangeIsAnError()
{
    // The first values past each end: 0 and 15 are still colors.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, palette16(-1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, palette16(16));
}

QTEST_APPLESS_MAIN(TestPalette)
#include "tst_palette.moc"
