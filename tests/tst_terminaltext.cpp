// The passage as --print writes it: which locales get UTF-8, the width to
// wrap at, the wrapping itself (checked on every catalogue row), the bytes,
// and that the passage is the one a window's first draw shows.
#include "app/firstdraw.h"
#include "app/terminaltext.h"
#include "app/windowcontroller.h"
#include "core/random.h"
#include "passages/catalogue.h"
#include "support/fakeview.h"
#include "support/fakewriter.h"
#include "support/scriptedrandom.h"

#include <QTest>

#include <string>
#include <vector>

using namespace sapienta;
using namespace sapienta::test;

using Lines = std::vector<std::u16string>;
// Qt Test keeps column values as meta types; without these declarations addColumn and QFETCH would
// not compile for the three standard types.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::string)

class TestTerminalText : public QObject {
    Q_OBJECT
private slots:
    void utf8Codesets_data();
    void utf8Codesets();
    void wrapWidth_data();
    void wrapWidth();
    void wrapsAtBlanks_data();
    void wrapsAtBlanks();
    void everyRowWrapsWithinTheWidth_data();
    void everyRowWrapsWithinTheWidth();
    void bytesForTheLocale_data();
    void bytesForTheLocale();
    void wholeText_data();
    void wholeText();
    void printsWhatTheWindowsFirstDrawShows_data();
    void printsWhatTheWindowsFirstDrawShows();
    void firstDrawStartsFromIndexZero();
};

// The name is accepted with or without the hyphen and in either case. UTF-16 is there to catch a
// check that looks no further than the letters UTF, and the empty name must count as not UTF-8.
void TestTerminalText::utf8Codesets_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("glibc's UTF-8") << QByteArray("UTF-8") << true;
    QTest::newRow("utf8, as in a locale name") << QByteArray("utf8") << true;
    QTest::newRow("UTF8") << QByteArray("UTF8") << true;
    QTest::newRow("the C locale's ASCII") << QByteArray("ANSI_X3.4-1968") << false;
    QTest::newRow("Latin-1") << QByteArray("ISO-8859-1") << false;
    QTest::newRow("Windows-1252") << QByteArray("CP1252") << false;
    QTest::newRow("UTF-16 is no byte-wise UTF-8") << QByteArray("UTF-16") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestTerminalText::utf8Codesets()
{
    QFETCH(QByteArray, codeset);
    QFETCH(bool, utf8);
    QCOMPARE(isUtf8Codeset(codeset.toStdString()), utf8);
}

// A width of 0 means no wrapping. A terminal's own width is used up to 80 and cut to 80 above
// that, so 81 gives 80.
void TestTerminalText::wrapWidth_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("width");
    QTest::newRow("a pipe or a file: no wrapping") << false << 0 << 0;
    QTest::newRow("not a terminal, whatever the columns") << false << 40 << 0;
    QTest::newRow("40 columns") << true << 40 << 40;
    QTest::newRow("80 columns") << true << 80 << 80;
    QTest::newRow("81 columns") << true << 81 << 80;
    QTest::newRow("200 columns") << true << 200 << 80;
    QTest::newRow("one column") << true << 1 << 1;
    // An unknown width must not pass through as 0, which would turn wrapping off; it becomes 80.
    QTest::newRow("a terminal that tells no width") << true << 0 << 80;
}

void TestTerminalText::wrapWidth()
{
    QFETCH(bool, terminal);
    QFETCH(int, columns);
    QFETCH(int, width);
    QCOMPARE(terminalWrapWidth(terminal, columns), width);
}

void TestTerminalText::wrapsAtBlanks_data()
{
    QTest::addColumn<std::u16string>("paragraph");
    QTest::addColumn<int>("width");
    QTest::addColumn<Lines>("lines");
    QTest::newRow("fits exactly") << std::u16string(u"ab cd") << 5 << Lines{u"ab cd"};
    QTest::newRow("one short") << std::u16string(u"ab cd") << 4 << Lines{u"ab", u"cd"};
    // "a b" fills the 3 columns; taking c as well would need 5.
    QTest::newRow("greedy: as many words as fit")
        << std::u16string(u"a b c d e") << 3 << Lines{u"a b", u"c d", u"e"};
    // "a  b" is 4 columns with both its blanks; the two blanks before c fall at the break and are
    // dropped together.
    QTest::newRow("two blanks stay within a line, go at a break")
        << std::u16string(u"a  b  c") << 4 << Lines{u"a  b", u"c"};
    QTest::newRow("a leading blank stays where it fits")
        << std::u16string(u" ab cd") << 3 << Lines{u" ab", u"cd"};
    // The blank and the word need 3 columns and there are 2, so the line breaks after the blank,
    // which then vanishes without leaving an empty line.
    QTest::newRow("a leading blank goes where it does not")
        << std::u16string(u" ab") << 2 << Lines{u"ab"};
    QTest::newRow("trailing blanks show nothing") << std::u16string(u"ab   ") << 10 << Lines{u"ab"};
    QTest::newRow("the no-break space holds")
        << std::u16string(u"ab\u00A0cd ef") << 5 << Lines{u"ab\u00A0cd", u"ef"};
    // The long word starts on a line of its own instead of filling up the one with x. It is cut
    // every 3 characters, and its rest, g, cannot take yz because that would need 4 columns.
    QTest::newRow("a word longer than the width is cut")
        << std::u16string(u"x abcdefg yz") << 3 << Lines{u"x", u"abc", u"def", u"g", u"yz"};
    QTest::newRow("the rest of a cut word takes the next word")
        << std::u16string(u"abcd e") << 3 << Lines{u"abc", u"d e"};
    // Without wrapping nothing is trimmed either: the blanks at both ends stay, unlike the
    // trailing ones in the row with width 10.
    QTest::newRow("width 0: the paragraph as it is")
        << std::u16string(u" a  b ") << 0 << Lines{u" a  b "};
    // The result holds one empty line, not no lines, so an empty paragraph still takes up its
    // place.
    QTest::newRow("an empty paragraph is one empty line") << std::u16string() << 10 << Lines{u""};
}

void TestTerminalText::wrapsAtBlanks()
{
    QFETCH(std::u16string, paragraph);
    QFETCH(int, width);
    QFETCH(Lines, lines);
    // Both sides become string lists because QCOMPARE can then name the first line that differs
    // and print it.
    const Lines wrapped = wrapParagraph(paragraph, width);
    QStringList got;
    for (const std::u16string &line : wrapped)
        got << QString::fromStdU16String(line);
    QStringList want;
    for (const std::u16string &line : lines)
        want << QString::fromStdU16String(line);
    QCOMPARE(got, want);
}

void TestTerminalText::everyRowWrapsWithinTheWidth_data()
{
    QTest::addColumn<int>("width");
    for (const int width : {40, 61, 79, 80})
        QTest::addRow("%d columns", width) << width;
}

void TestTerminalText::everyRowWrapsWithinTheWidth()
{
    // No line too long; none that could have taken the next line's first
    // word; no character lost, added or moved but blanks at the breaks.
    QFETCH(int, width);
    const auto limit = static_cast<std::size_t>(width);
    // All passages share one test row per width, so the first bad line ends that width's run; the
    // message names the passage and the line.
    for (const Passage &row : allPassages()) {
        const std::u16string text(row.text);
        const Lines lines = wrapParagraph(text, width);
        // Holds the part of the passage that the lines so far account for, with the blanks dropped
        // at breaks put back. Its size is therefore the place where the search for the next line
        // begins.
        std::u16string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::u16string &line = lines[i];
            const QString where = QStringLiteral("row %1, line %2: \"%3\"")
                                      .arg(row.index).arg(i + 1).arg(QString::fromStdU16String(line));
            QVERIFY2(!line.empty() && line.size() <= limit, qPrintable(where));
            QVERIFY2(line.back() != u' ' && (i == 0 || line.front() != u' '), qPrintable(where));
            if (i + 1 < lines.size()) {
                const std::u16string &next = lines[i + 1];
                // find() gives npos, the largest size, when the next line is a single word; min()
                // then takes the whole line's length.
                const std::size_t firstWord = std::min(next.find(u' '), next.size());
                // The 1 is the blank that would join the word to this line. At width 40, a line of
                // 35 followed by a word of 4 fails, since 35 + 1 + 4 still fits.
                QVERIFY2(line.size() + 1 + firstWord > limit, qPrintable(where + " could take more"));
            }
            // Each line stands in the passage as it is, after what came before.
            const std::size_t at = text.find(line, joined.size());
            QVERIFY2(at != std::u16string::npos, qPrintable(where + " is not in the passage"));
            // What lies between the last line and this one may be blanks only. It is empty at the
            // first line of a passage without a leading blank, and where a long word was cut.
            const std::u16string gap = text.substr(joined.size(), at - joined.size());
            QVERIFY2(gap.find_first_not_of(u' ') == std::u16string::npos, qPrintable(where + " skips text"));
            joined = text.substr(0, at + line.size());
        }
        // The loop cannot notice text missing after the last line, or a result with no lines at
        // all. The lines must reach the last character that is not a blank; blanks after it may
        // go.
        QCOMPARE(joined.size(), text.find_last_not_of(u' ') + 1);
    }
}

void TestTerminalText::bytesForTheLocale_data()
{
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<std::string>("bytes");
    const std::u16string citation = u"Proverbs\u00A09:10";
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 9 would become part of \xA0.
    QTest::newRow("UTF-8: the no-break space as itself")
        << citation << true << std::string("Proverbs\xC2\xA0" "9:10");
    QTest::newRow("ASCII: the no-break space as a blank") << citation << false << std::string("Proverbs 9:10");
    QTest::newRow("ASCII: ASCII as it is")
        << std::u16string(u"Hear, O ye children (1:8)!") << false << std::string("Hear, O ye children (1:8)!");
    QTest::newRow("ASCII: another letter as a mark") << std::u16string(u"Wis\u00D0om") << false << std::string("Wis?om");
    // The character is two UTF-16 units, a surrogate pair, and must give one question mark, not
    // two.
    QTest::newRow("ASCII: a character beyond the BMP as one mark")
        << std::u16string(u"a\U0001F4D6b") << false << std::string("a?b");
    // Escape, tab, delete and U+009B each become a question mark even where UTF-8 is allowed. The
    // [2J after the escape stays as ordinary text.
    QTest::newRow("UTF-8: no control character reaches the terminal")
        << std::u16string(u"a\u001B[2Jb\tc\u007Fd\u009Be") << true << std::string("a?[2Jb?c?d?e");
    QTest::newRow("ASCII: no control character either")
        << std::u16string(u"a\u001B[2Jb\u009Be") << false << std::string("a?[2Jb?e");
    // Here the surrogate pair becomes one sequence of four bytes. The literal is split before b,
    // which is a hex digit too.
    QTest::newRow("UTF-8: beyond the BMP") << std::u16string(u"a\U0001F4D6b") << true
                                           << std::string("a\xF0\x9F\x93\x96" "b");
}

void TestTerminalText::bytesForTheLocale()
{
    QFETCH(std::u16string, text);
    QFETCH(bool, utf8);
    QFETCH(std::string, bytes);
    QCOMPARE(QByteArray::fromStdString(encodeForTerminal(text, utf8)), QByteArray::fromStdString(bytes));
}

// The text is the citation, an empty line, the passage and a closing line break. The same row is
// printed once unwrapped with its no-break space and once wrapped with a plain blank in its place.
void TestTerminalText::wholeText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("a pipe, UTF-8")
        << 52 << true << 0
        << QByteArray("Proverbs\xC2\xA0" "9:10\n\nThe fear of the LORD is the beginning of wisdom: and the "
                      "knowledge of the holy is understanding.\n");
    // Both first lines are exactly 40 columns long.
    QTest::newRow("40 columns, ASCII")
        << 52 << false << 40
        << QByteArray("Proverbs 9:10\n\nThe fear of the LORD is the beginning of\n"
                      "wisdom: and the knowledge of the holy is\nunderstanding.\n");
    // With its blank the citation breaks into 8 and 11 characters, both within 12. A no-break
    // space would make it one word of 20, which would have to be cut.
    QTest::newRow("the row with a blank for its separator, 12 columns")
        << 567 << true << 12 << QByteArray("Proverbs\n31:10,30,31\n\n");
}

void TestTerminalText::wholeText()
{
    QFETCH(int, row);
    QFETCH(bool, utf8);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    const QByteArray text = QByteArray::fromStdString(
        terminalText(lookupPassage(static_cast<std::int16_t>(row)), TerminalOutput{utf8, width}));
    // An expected text that ends in an empty line stops before the passage, so only the beginning
    // is compared. A new row that gives the whole text must end in a single line break.
    if (expected.endsWith("\n\n"))
        QVERIFY2(text.startsWith(expected), text.constData()); // the citation is what the row is for
    else
        QCOMPARE(text, expected);
}

void TestTerminalText::printsWhatTheWindowsFirstDrawShows_data()
{
    QTest::addColumn<quint64>("seed");
    for (const quint64 seed : {1ULL, 2ULL, 568ULL, 0x5A9E17AULL, ~0ULL})
        QTest::addRow("seed %llu", static_cast<unsigned long long>(seed)) << seed;
}

void TestTerminalText::printsWhatTheWindowsFirstDrawShows()
{
    // Two generators with one seed: the window starts and draws once, the
    // printer draws its passage.
    QFETCH(quint64, seed);
    // Each side needs a generator of its own: with a shared one, the second draw would go on from
    // where the first left off.
    Pcg32Random windowRandom(static_cast<std::uint64_t>(seed));
    FakeView view;
    FakeWriter writer;
    WindowController controller(view, windowRandom, writer);
    controller.start();
    controller.passageClicked();

    Pcg32Random printRandom(static_cast<std::uint64_t>(seed));
    const Passage &printed = firstDrawnPassage(printRandom);
    QCOMPARE(QString::fromStdU16String(shownText(printed)), QString::fromStdU16String(view.text));
    // And the generators stand at the same place after it.
    QCOMPARE(printRandom.randomNext(1.0f), windowRandom.randomNext(1.0f));
}

void TestTerminalText::firstDrawStartsFromIndexZero()
{
    ScriptedRandom random;
    // The script is set before the draw and makes its last value fall just below 1, which leads to
    // the highest index.
    random.drawEndingIn(0.99999f);
    const Passage &passage = firstDrawnPassage(random);
    QCOMPARE(random.randomizes, 1);
    QCOMPARE(random.calls, 2000L);
    // QCOMPARE leaves the test when it fails, so the count above has to hold before the first
    // argument is read. That argument is 0 because the draw starts from index 0.
    QCOMPARE(random.arguments.front(), 0.0f);
    // The draw's last index, 568, answers the opening passage.
    QCOMPARE(&passage, &kOpeningPassage);
}

QTEST_APPLESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
