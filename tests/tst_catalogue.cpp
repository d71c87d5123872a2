// The catalogue's figures, computed over the whole table, and the lookup.
#include "passages/catalogue.h"
#include "passages/passage.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace sapienta;

namespace {

// Copies the UTF-16 units as they are, by length, so the view needs no terminating null and the
// result can outlive it. As QStrings, texts that differ are printed readably by QCOMPARE.
QString q(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

// The separator between book and reference in the citations of rows 1 to 566; row 567 has an
// ordinary space.
constexpr char16_t kNbsp = u'\u00A0';
constexpr std::u16string_view kBook = u"Proverbs";

// A reference split into its items: each item a single verse or a range.
struct Item {
    // A single verse is stored with first equal to last. That is unambiguous because the parser
    // refuses a range such as 5-5.
    int first = 0;
    int last = 0;
    bool range() const { return last != first; }
};

// Keeps the reference both as written and expanded. "2:10,11,16-19" gives three items, form VVR,
// and the verses 10, 11, 16, 17, 18, 19.
struct Reference {
    int chapter = 0;
    std::vector<Item> items;
    std::vector<int> verses; // the verses named, ranges expanded
    bool valid = false;
};

// Reads up to four digits and moves pos past them, so the value can't overflow; a fifth digit is
// left for the caller, who finds it where a separator should be. No digit, or a leading zero,
// gives -1, which the callers refuse as below 1.
int readNumber(std::u16string_view s, std::size_t &pos)
{
    const std::size_t start = pos;
    int value = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && pos - start < 4)
        value = value * 10 + (s[pos++] - u'0');
    return pos > start && s[start] != u'0' ? value : -1;
}

// Parses "chapter:item,item" where an item is "v" or "first-last"; anything
// else, descending items or a one-verse range leaves valid false.
Reference parseReference(std::u16string_view s)
{
    Reference ref;
    std::size_t pos = 0;
    ref.chapter = readNumber(s, pos);
    // The end is checked before the character is read, so "31" without a colon is refused rather
    // than read past.
    if (ref.chapter < 1 || pos >= s.size() || s[pos++] != u':')
        return ref;
    for (;;) {
        Item item;
        // Both ends start equal, which is already right for a single verse; a hyphen then replaces
        // the last one.
        item.first = item.last = readNumber(s, pos);
        if (item.first < 1)
            return ref;
        if (pos < s.size() && s[pos] == u'-') {
            ++pos;
            item.last = readNumber(s, pos);
            // Refuses a range that runs backwards or names one verse, and also an absent end: "5-"
            // reads -1, which is below 5.
            if (item.last <= item.first)
                return ref;
        }
        // verses.back() is the end of the item before, so items must ascend without overlap:
        // "5-7,8" passes and "5-7,7" doesn't.
        if (!ref.verses.empty() && item.first <= ref.verses.back())
            return ref;
        for (int v = item.first; v <= item.last; ++v)
            ref.verses.push_back(v);
        ref.items.push_back(item);
        // The list may end only after a whole item. After a trailing comma the loop reads another
        // number, gets -1 and leaves valid false.
        if (pos == s.size())
            break;
        if (s[pos++] != u',')
            return ref;
    }
    ref.valid = true;
    return ref;
}

// Skips the 8 letters of the book and the one separator, whichever kind of space it is. The
// citation must be at least 9 characters long, or substr throws; citations() checks the length
// before it calls this. The result is a view into the row's own text.
std::u16string_view referenceOf(const Passage &e)
{
    return e.citation.substr(kBook.size() + 1);
}

// One letter for each item, in order. It doesn't look at valid: a reference refused halfway would
// give the form of the items read so far.
QString formOf(const Reference &ref)
{
    QString form;
    for (const Item &item : ref.items)
        form += item.range() ? u'R' : u'V';
    return form;
}

// Space to tilde, so a no-break space, a line break or a typographic quote fails. An empty text
// passes.
bool printableAscii(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= 0x20 && c <= 0x7E; });
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. The tests keep no members, so each one works out its figures
// from the table afresh and their order doesn't matter.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void rowsAreNumberedAndLookedUpDirectly();
    void outsideIndexGivesOpeningEntry_data();
    void outsideIndexGivesOpeningEntry();
    void openingEntry();
    void passageTextHasTwoAdjacentLineBreaks();
    void citations();
    void referenceForms_data();
    void referenceForms();
    void twoVerseRows();
    void rowsFollowTheBook();
    void fontSizes();
    void passageCharacters();
    void passageLengths();
    void passageEnds();
    void row52IsTheOpeningEntry();
    void onlyRows276And470SharePassage();
    void departures_data();
    void departures();
    void rowsHoldingMoreThanCited();
    void row567HasOrdinarySpace();
    void row1JoinsItsVerses();
};

void TestCatalogue::rowsAreNumberedAndLookedUpDirectly()
{
    const auto rows = allPassages();
    QCOMPARE(rows.size(), std::size_t(567));
    QCOMPARE(kPassageCount, 567);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows are numbered from 1 and the span from 0, so rows[0] is row 1 and rows[566] is row
        // 567.
        const auto n = static_cast<std::int16_t>(i + 1);
        QCOMPARE(rows[i].index, n);
        // The very row, not a copy or a search result that happens to match.
        QCOMPARE(&lookupPassage(n), &rows[i]);
    }
}

// The values lie just outside the table on both sides and at both ends of the 16-bit range, so the
// casts in the test keep them unchanged.
void TestCatalogue::outsideIndexGivesOpeningEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0;
    QTest::newRow("568, the draw's extra value") << 568;
    QTest::newRow("32767") << 32767;
    QTest::newRow("-1") << -1;
    QTest::newRow("-32768") << -32768;
}

void TestCatalogue::outsideIndexGivesOpeningEntry()
{
    QFETCH(int, index);
    const Passage &e = lookupPassage(static_cast<std::int16_t>(index));
    // Compares addresses, so a row with the same content, such as row 52, would not do in its
    // place.
    QCOMPARE(&e, &kOpeningPassage);
    QCOMPARE(e.fontSize, 36);
    QCOMPARE(shownText(e).size(), std::size_t(113));
}

void TestCatalogue::openingEntry()
{
    const std::u16string text = shownText(kOpeningPassage);
    QCOMPARE(q(text),
             q(u"Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the "
               u"knowledge of the holy is understanding."));
    // 13 characters of citation, 4 of line breaks and 96 of passage.
    QCOMPARE(text.size(), std::size_t(113));
    QCOMPARE(std::count(text.begin(), text.end(), kNbsp), 1);
    QCOMPARE(kOpeningPassage.fontSize, 36);
}

void TestCatalogue::passageTextHasTwoAdjacentLineBreaks()
{
    // The opening entry is put first by hand so that it goes through the same checks as the
    // table's rows.
    std::vector<const Passage *> entries{&kOpeningPassage};
    for (const Passage &e : allPassages())
        entries.push_back(&e);
    for (const Passage *e : entries) {
        const std::u16string text = shownText(*e);
        // The length fixes the sum of the parts and the comparisons below fix each part, so
        // nothing can stand before, between or after them.
        QCOMPARE(text.size(), e->citation.size() + 4 + e->text.size());
        QVERIFY2(text.compare(0, e->citation.size(), e->citation) == 0, qPrintable(q(e->citation)));
        QCOMPARE(q(std::u16string_view(text).substr(e->citation.size(), 4)), QStringLiteral("\r\n\r\n"));
        QVERIFY2(text.compare(e->citation.size() + 4, std::u16string::npos, e->text) == 0,
                 qPrintable(q(e->citation)));
        const auto breaks = std::count_if(text.begin(), text.end(),
                                          [](char16_t c) { return c == u'\r' || c == u'\n'; });
        // Counts characters, not breaks: two pairs of \r\n make 4. All four are the ones between
        // citation and passage, so neither part holds a line break of its own.
        QCOMPARE(breaks, 4);
    }
}

void TestCatalogue::citations()
{
    std::set<std::u16string_view> seen;
    for (const Passage &e : allPassages()) {
        const QString where = QStringLiteral("row %1: %2").arg(e.index).arg(q(e.citation));
        QVERIFY2(e.citation.starts_with(kBook), qPrintable(where));
        QVERIFY2(e.citation.size() > kBook.size() + 1, qPrintable(where));
        // Position 8, the character after the book's name; the length check above guarantees that
        // it exists.
        const char16_t separator = e.citation[kBook.size()];
        QVERIFY2(separator == (e.index == 567 ? u' ' : kNbsp), qPrintable(where));
        // Together with the check before it, this shows that the separator is the one no-break
        // space in the citation, or that row 567 has none.
        QVERIFY2(std::count(e.citation.begin(), e.citation.end(), kNbsp) == (e.index == 567 ? 0 : 1),
                 qPrintable(where));
        QVERIFY2(printableAscii(referenceOf(e)), qPrintable(where));
        QVERIFY2(parseReference(referenceOf(e)).valid, qPrintable(where));
        // insert reports false in second when the citation is already in the set, which compares
        // the views by content.
        QVERIFY2(seen.insert(e.citation).second, qPrintable(where + QStringLiteral(" twice")));
    }
    QCOMPARE(seen.size(), std::size_t(567));
}

void TestCatalogue::referenceForms_data()
{
    // Items in order: V a single verse, R a range.
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("rows");
    // The counts of the six rows add up to the table: 426 + 74 + 61 + 4 + 1 + 1 = 567. A change to
    // one citation's form has to move a row from one count to another.
    QTest::newRow("one verse (10:12)") << "V" << 426;
    QTest::newRow("two verses (3:9,10)") << "VV" << 74;
    QTest::newRow("a range (1:1-6)") << "R" << 61;
    QTest::newRow("two verses, then a range (2:10,11,16-19)") << "VVR" << 4;
    QTest::newRow("one verse, then a range (31:10,21-29)") << "VR" << 1;
    QTest::newRow("three verses (31:10,30,31)") << "VVV" << 1;
}

void TestCatalogue::referenceForms()
{
    QFETCH(QString, form);
    QFETCH(int, rows);
    std::map<QString, int> counts;
    for (const Passage &e : allPassages())
        ++counts[formOf(parseReference(referenceOf(e)))];
    // A form that doesn't occur is created with a count of 0, so it fails the comparison instead
    // of reading something undefined.
    QCOMPARE(counts[form], rows);
    // The six forms cover the whole table: no other form occurs.
    int listed = 0;
    for (const char *f : {"V", "VV", "R", "VVR", "VR", "VVV"})
        listed += counts[QString::fromLatin1(f)];
    QCOMPARE(listed, 567);
}

void TestCatalogue::twoVerseRows()
{
    int adjacentWithComma = 0;
    std::vector<int> twoVerseRanges;
    QStringList notAdjacent;
    for (const Passage &e : allPassages()) {
        const Reference ref = parseReference(referenceOf(e));
        // Counts verses after expansion, not items, so a range over two verses is taken in along
        // with the comma forms.
        if (ref.verses.size() != 2)
            continue;
        // One item that names two verses can only be a range.
        if (ref.items.size() == 1)
            twoVerseRanges.push_back(e.index);
        else if (ref.verses[1] == ref.verses[0] + 1)
            ++adjacentWithComma;
        else
            notAdjacent << q(referenceOf(e));
    }
    // The 68 adjacent pairs and the 6 listed below make up the 74 rows of form VV; the single
    // two-verse range is counted under R.
    QCOMPARE(adjacentWithComma, 68);
    QCOMPARE(twoVerseRanges, std::vector<int>{3});
    // In table order, since the loop appends as it goes; a reordered table would fail here too.
    QCOMPARE(notAdjacent, QStringList({"15:2,4", "15:13,15", "19:5,9", "20:10,23", "23:19,21", "28:1,4"}));
}

void TestCatalogue::rowsFollowTheBook()
{
    const auto rows = allPassages();
    std::set<int> chapters;
    // Starts at the second row, because each row is compared with the one before it.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Reference before = parseReference(referenceOf(rows[i - 1]));
        const Reference here = parseReference(referenceOf(rows[i]));
        const QString where = q(referenceOf(rows[i - 1])) + QStringLiteral(" then ") + q(referenceOf(rows[i]));
        QVERIFY2(here.chapter >= before.chapter, qPrintable(where));
        // Verse numbers start again in a new chapter, so they are compared only within one. The
        // comparison is strict: two equal lists in a row would fail. 10,11,12 comes before
        // 10,11,16 because 12 is less than 16 at the first difference.
        if (here.chapter == before.chapter) {
            // Verse lists compared verse by verse; 2:10-15 comes before 2:10,11,16-19.
            QVERIFY2(std::lexicographical_compare(before.verses.begin(), before.verses.end(),
                                                  here.verses.begin(), here.verses.end()),
                     qPrintable(where));
        }
    }
    for (const Passage &e : rows)
        chapters.insert(parseReference(referenceOf(e)).chapter);
    // 31 different chapters with 1 the lowest and 31 the highest leave no chapter out.
    QCOMPARE(chapters.size(), std::size_t(31));
    QCOMPARE(*chapters.begin(), 1);
    QCOMPARE(*chapters.rbegin(), 31);
    // The chapter groups: 1 to 9 in rows 1 to 54, 10 to 29 in 55 to 550.
    QCOMPARE(parseReference(referenceOf(rows[53])).chapter, 9);
    // Chapters don't descend from row to row, as checked above, so looking at the rows on either
    // side of a border is enough to place the whole group.
    QCOMPARE(parseReference(referenceOf(rows[54])).chapter, 10);
    QCOMPARE(parseReference(referenceOf(rows[549])).chapter, 29);
    QCOMPARE(parseReference(referenceOf(rows[550])).chapter, 30);
    // Skips the first 54 rows and takes 550 - 54 = 496, that is rows 55 to 550.
    const auto middle = rows.subspan(54, 496);
    QCOMPARE(std::count_if(middle.begin(), middle.end(),
                           [](const Passage &e) { return parseReference(referenceOf(e)).verses.size() == 1; }),
             420);
}

void TestCatalogue::fontSizes()
{
    int at24 = 0;
    int at36 = 0;
    // Starts at the largest value so that the first length found replaces it; the longest starts
    // at 0 for the same reason.
    std::size_t shortest24 = SIZE_MAX;
    std::size_t longest36 = 0;
    int last24 = 0;
    for (const Passage &e : allPassages()) {
        QVERIFY(e.fontSize == 24 || e.fontSize == 36);
        (e.fontSize == 24 ? at24 : at36)++;
        if (e.fontSize == 24)
            last24 = e.index;
        const QString where = QStringLiteral("row %1 (%2 characters)").arg(e.index).arg(e.text.size());
        if (e.index <= 54) {
            // In the first 54 rows the size goes by row and not by length: rows 2 and 52 have 36
            // and the other 52 rows have 24.
            QVERIFY2(e.fontSize == (e.index == 2 || e.index == 52 ? 36 : 24), qPrintable(where));
        } else {
            // From row 55 on the length decides, in both directions: 299 characters must have size
            // 36 and 300 must have 24.
            QVERIFY2((e.fontSize == 24) == (e.text.size() >= 300), qPrintable(where));
            // Taken from row 55 on, because shorter passages at size 24 in the first rows would
            // hide the figure that matters for the limit.
            if (e.fontSize == 24)
                shortest24 = std::min(shortest24, e.text.size());
        }
        if (e.fontSize == 36)
            longest36 = std::max(longest36, e.text.size());
    }
    // 52 rows at size 24 among the first 54 leave 11 among the later ones.
    QCOMPARE(at24, 63);
    QCOMPARE(at36, 504);
    // With 342 as the shortest at 24 and 299 as the longest at 36, no later row has between 300
    // and 341 characters, so a limit anywhere from 300 to 342 would sort them the same way.
    QCOMPARE(shortest24, std::size_t(342));
    QCOMPARE(longest36, std::size_t(299));
    QCOMPARE(last24, 566);
    QCOMPARE(lookupPassage(1).fontSize, 24);
    QCOMPARE(lookupPassage(2).fontSize, 36);
}

void TestCatalogue::passageCharacters()
{
    for (const Passage &e : allPassages()) {
        const QString where = QStringLiteral("row %1").arg(e.index);
        QVERIFY2(printableAscii(e.text), qPrintable(where));
        // No verse numbers left in the text.
        QVERIFY2(std::none_of(e.text.begin(), e.text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }),
                 qPrintable(where));
        // One blank between words, none at the ends: only rows 43 and 480 depart.
        QVERIFY2(e.text.starts_with(u' ') == (e.index == 43), qPrintable(where));
        QVERIFY2(!e.text.ends_with(u' '), qPrintable(where));
        // Find is compared with the row number as an equality, so the test fails both when another
        // row gains a double blank and when row 480 loses its own.
        QVERIFY2((e.text.find(u"  ") != std::u16string_view::npos) == (e.index == 480), qPrintable(where));
        QVERIFY2(e.text.find(u"   ") == std::u16string_view::npos, qPrintable(where));
        // Each verse keeps its capital first letter.
        const auto first = e.text.find_first_not_of(u' ');
        // The npos check comes first, as a passage of blanks alone has no letter to look at.
        // Skipping leading blanks lets row 43 pass.
        QVERIFY2(first != std::u16string_view::npos && e.text[first] >= u'A' && e.text[first] <= u'Z',
                 qPrintable(where));
    }
}

void TestCatalogue::passageLengths()
{
    std::size_t total = 0;
    const Passage *longest = nullptr;
    const Passage *shortest = nullptr;
    for (const Passage &e : allPassages()) {
        total += e.text.size();
        // Strictly greater, and strictly less below, so the earliest row would be kept if two had
        // the same length.
        if (!longest || e.text.size() > longest->text.size())
            longest = &e;
        if (!shortest || e.text.size() < shortest->text.size())
            shortest = &e;
    }
    // The sum over the passages alone, without citations or line breaks. It catches a character
    // added or lost in any row, even where no other test looks.
    QCOMPARE(total, std::size_t(80240));
    QCOMPARE(longest->index, 5);
    QCOMPARE(q(longest->citation), q(u"Proverbs\u00A01:20-28"));
    QCOMPARE(longest->fontSize, 24);
    QCOMPARE(longest->text.size(), std::size_t(869));
    // 16 characters of citation, 4 of line breaks and 869 of passage.
    QCOMPARE(shownText(*longest).size(), std::size_t(889));
    QCOMPARE(shortest->index, 64);
    QCOMPARE(shortest->fontSize, 36);
    QCOMPARE(q(shortest->text), QStringLiteral("Hatred stirreth up strifes: but love covereth all sins."));
    QCOMPARE(shownText(*shortest).size(), std::size_t(73));
}

void TestCatalogue::passageEnds()
{
    // Groups the rows by their last character. back() needs a passage that isn't empty.
    std::map<char16_t, std::vector<int>> byEnd;
    for (const Passage &e : allPassages())
        byEnd[e.text.back()].push_back(e.index);
    QCOMPARE(byEnd[u':'], (std::vector<int>{5, 9, 47}));
    QCOMPARE(byEnd[u')'], (std::vector<int>{41, 108}));
    std::size_t others = 0;
    for (char16_t end : {u'.', u'?', u'!'})
        others += byEnd[end].size();
    // The 5 are the three rows ending in a colon and the two ending in a bracket. The sum reaches
    // 567 only if no row ends in anything but these five marks.
    QCOMPARE(others + 5, std::size_t(567));
}

void TestCatalogue::row52IsTheOpeningEntry()
{
    // Draw 52 and an index outside the table thus show the same text at the same size, which a
    // test that tells entries apart by what is shown has to allow for.
    const Passage &row = lookupPassage(52);
    QCOMPARE(row.index, 52);
    QCOMPARE(q(row.citation), q(kOpeningPassage.citation));
    QCOMPARE(row.fontSize, kOpeningPassage.fontSize);
    QCOMPARE(q(row.text), q(kOpeningPassage.text));
    QCOMPARE(q(shownText(row)), q(shownText(kOpeningPassage)));
}

void TestCatalogue::onlyRows276And470SharePassage()
{
    // The views compare by content, so equal passages meet under one key wherever they are stored,
    // with their rows in ascending order.
    std::map<std::u16string_view, std::vector<int>> byPassage;
    for (const Passage &e : allPassages())
        byPassage[e.text].push_back(e.index);
    std::vector<std::vector<int>> shared;
    for (const auto &[passage, rows] : byPassage) {
        if (rows.size() > 1)
            shared.push_back(rows);
    }
    // Exactly one group of two: a third row with this passage, or another shared passage, would
    // change the list.
    QCOMPARE(shared, (std::vector<std::vector<int>>{{276, 470}}));
    QCOMPARE(q(lookupPassage(276).text),
             QStringLiteral("The words of a talebearer are as wounds, and they go down into the innermost parts of the belly."));
    QVERIFY(shownText(lookupPassage(276)) != shownText(lookupPassage(470)));
}

void TestCatalogue::departures_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how"); // begins, contains or is
    QTest::addColumn<QString>("text");
    QTest::newRow("47 gloss") << 47 << "begins"
                              << "I {Wisdom} lead in the way of righteousness, in the midst of the paths of judgment:";
    QTest::newRow("48 gloss") << 48 << "contains" << "When he prepared the heavens, I {Wisdom} was there:";
    QTest::newRow("49 gloss") << 49 << "begins" << "Now therefore hearken unto me {Wisdom}, O ye children:";
    QTest::newRow("108 remark") << 108 << "is"
                                << "A righteous man regardeth the life of his beast: but the tender mercies of the "
                                   "wicked are cruel. (It is Godly to treat all animals kindly)";
    QTest::newRow("43 leading blank") << 43 << "begins" << " Say unto wisdom, Thou art my sister;";
    QTest::newRow("480 two blanks") << 480 << "is"
                                    << "Open rebuke is better than secret love.  Faithful are the wounds of a friend; "
                                       "but the kisses of an enemy are deceitful.";
}

// Runs once for each data row and compares the passage by its beginning, by a part of it or as a
// whole. The check of the braces below covers the whole table and is repeated each time.
void TestCatalogue::departures()
{
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, text);
    const QString passage = q(lookupPassage(static_cast<std::int16_t>(row)).text);
    if (how == u"begins")
        QVERIFY2(passage.startsWith(text), qPrintable(passage));
    else if (how == u"contains")
        QVERIFY2(passage.contains(text), qPrintable(passage));
    else
        QCOMPARE(passage, text);

    // The gloss is in rows 47 to 49 only, once each, and braces nowhere else.
    std::vector<int> glossed;
    for (const Passage &e : allPassages()) {
        const QString p = q(e.text);
        if (p.contains(u'{') || p.contains(u'}')) {
            QCOMPARE(p.count(QStringLiteral("{Wisdom}")), 1);
            // One "{Wisdom}" accounts for one opening and one closing brace, so a total of 2 rules
            // out any stray one.
            QCOMPARE(p.count(u'{') + p.count(u'}'), 2);
            glossed.push_back(e.index);
        }
    }
    QCOMPARE(glossed, (std::vector<int>{47, 48, 49}));
}

void TestCatalogue::rowsHoldingMoreThanCited()
{
    // Row 49 shows 8:32-36 under "8:32", row 411 shows 23:19-21 under
    // "23:19,21": their passages hold five and three verses.
    QCOMPARE(q(lookupPassage(49).citation), q(u"Proverbs\u00A08:32"));
    QCOMPARE(q(lookupPassage(411).citation), q(u"Proverbs\u00A023:19,21"));
    // Row 49 is checked by its closing words, past the single verse cited, and row 411 by words
    // from the verse between the two cited.
    QVERIFY(lookupPassage(49).text.ends_with(u"all they that hate me love death."));
    QVERIFY(lookupPassage(411).text.find(u"Be not among winebibbers;") != std::u16string_view::npos);
}

void TestCatalogue::row567HasOrdinarySpace()
{
    const Passage &row = lookupPassage(567);
    const std::u16string text = shownText(row);
    QVERIFY(text.starts_with(u"Proverbs 31:10,30,31\r\n"));
    // Index 8 is the character right after the eight letters of the book.
    QCOMPARE(text[8], u' ');
    // 20 characters of citation, 4 of line breaks and 246 of passage.
    QCOMPARE(text.size(), std::size_t(270));
    QCOMPARE(row.fontSize, 36);
}

void TestCatalogue::row1JoinsItsVerses()
{
    const Passage &row = lookupPassage(1);
    QCOMPARE(q(row.citation), q(u"Proverbs\u00A01:1-6"));
    QCOMPARE(row.fontSize, 24);
    // Compared in full, so it also pins how verses are joined: one blank between them, no numbers
    // and no line breaks.
    QCOMPARE(q(row.text),
             QStringLiteral("The proverbs of Solomon the son of David, king of Israel; To know wisdom and instruction; "
                            "to perceive the words of understanding; To receive the instruction of wisdom, justice, "
                            "and judgment, and equity; To give subtilty to the simple, to the young man knowledge and "
                            "discretion. A wise man will hear, and will increase learning; and a man of understanding "
                            "shall attain unto wise counsels: To understand a proverb, and the interpretation; the "
                            "words of the wise, and their dark sayings."));
}

// Runs the tests without creating an application object, which is enough for code that handles
// tables and strings. The moc file is included below because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
