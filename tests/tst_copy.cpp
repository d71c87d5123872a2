// Copy Passage in the window logic, against the recording fake window: what
// goes to the clipboard for each label, that a blank label copies nothing,
// and that a copy is said and changes nothing else.
#include "app/copiedtext.h"
#include "app/spoken.h"
#include "support/fixture.h"

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// The opening passage as the clipboard should hold it: LF line breaks, the
// citation's no-break space kept.
const QString kOpeningCopy = QStringLiteral(
    "Proverbs\u00A09:10\n\nThe fear of the LORD is the beginning of wisdom: and the knowledge of the holy "
    "is understanding.");

// What a passage looks like on the clipboard, from its parts.
QString copyOf(const Passage &p)
{
    return q(p.citation) + QStringLiteral("\n\n") + q(p.text);
}

} // namespace

class TestCopy : public QObject {
    Q_OBJECT
private slots:
    void clipboardTextHasLfBreaks_data();
    void clipboardTextHasLfBreaks();
    void copiesTheLabelAsShown_data();
    void copiesTheLabelAsShown();
    void everyRowCopiesAsItsCitationAndText();
    void aBlankLabelCopiesNothing_data();
    void aBlankLabelCopiesNothing();
    void nothingAfterTheEnd();
};

void TestCopy::clipboardTextHasLfBreaks_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("copied");
    QTest::newRow("CR LF pairs") << QStringLiteral("a\r\n\r\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("no-break space kept") << QStringLiteral("Proverbs\u00A01:7") << QStringLiteral("Proverbs\u00A01:7");
    // Only a pair is a break the label makes; a lone CR or LF is a character.
    QTest::newRow("lone CR, lone LF") << QStringLiteral("a\rb\nc") << QStringLiteral("a\rb\nc");
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("CR at the end") << QStringLiteral("a\r") << QStringLiteral("a\r");
    QTest::newRow("CR LF at both ends") << QStringLiteral("\r\na\r\n") << QStringLiteral("\na\n");
    QTest::newRow("empty") << QString() << QString();
}

void TestCopy::clipboardTextHasLfBreaks()
{
    QFETCH(QString, label);
    QFETCH(QString, copied);
    QCOMPARE(q(clipboardText(label.toStdU16String())), copied);
}

void TestCopy::copiesTheLabelAsShown_data()
{
    QTest::addColumn<QString>("steps"); // fixture steps before the copy; "" for the opening passage
    QTest::addColumn<float>("points");
    QTest::addColumn<QString>("copied");
    QTest::newRow("the opening passage") << QString() << 36.0f << kOpeningCopy;
    QTest::newRow("row 2, 36 points") << QStringLiteral("2") << 36.0f << copyOf(lookupPassage(2));
    QTest::newRow("row 1, 24 points") << QStringLiteral("1") << 24.0f << copyOf(lookupPassage(1));
    QTest::newRow("row 567, an ordinary space") << QStringLiteral("567") << 36.0f << copyOf(lookupPassage(567));
    // Previous shows the passage before the last draw at 24 points.
    QTest::newRow("Previous") << QStringLiteral("2,1,P") << 24.0f << copyOf(lookupPassage(2));
    QTest::newRow("in Color mode") << QStringLiteral("C,2") << 36.0f << copyOf(lookupPassage(2));
}

void TestCopy::copiesTheLabelAsShown()
{
    QFETCH(QString, steps);
    QFETCH(float, points);
    QFETCH(QString, copied);
    Fixture f;
    f.run(steps);
    QCOMPARE(f.view.fontSize, points);
    QVERIFY(f.controller.canCopyPassage());
    f.view.calls.clear();
    const Snapshot before = f.snapshot();
    f.controller.run(Command::CopyPassage);
    QCOMPARE(f.view.copied, QStringList{copied});
    QVERIFY(!f.view.copied.first().contains(QLatin1Char('\r')));
    // Said once after the copy; nothing shown, drawn, saved or beeped.
    QCOMPARE(f.view.calls, QStringList({"copyToClipboard", "announce"}));
    QCOMPARE(f.view.announcements, QStringList{q(kCopiedAnnouncement)});
    QCOMPARE(f.view.announcements.first(), QStringLiteral("Copied"));
    SAPIENTA_ONLY_CHANGED(before, f.snapshot());
    // Again: the same text again, and Previous still has what it had.
    f.controller.run(Command::CopyPassage);
    QCOMPARE(f.view.copied, QStringList({copied, copied}));
    SAPIENTA_ONLY_CHANGED(before, f.snapshot());
}

void TestCopy::everyRowCopiesAsItsCitationAndText()
{
    Fixture f;
    for (const Passage &row : allPassages()) {
        f.drawIndex(row.index);
        f.view.copied.clear();
        f.controller.run(Command::CopyPassage);
        QCOMPARE(f.view.copied, QStringList{copyOf(row)});
    }
}

void TestCopy::aBlankLabelCopiesNothing_data()
{
    QTest::addColumn<QString>("steps");
    // Previous before any earlier passage: the opening passage is not recorded.
    QTest::newRow("Previous after start-up") << QStringLiteral("P");
    QTest::newRow("Previous after one draw") << QStringLiteral("7,P");
    QTest::newRow("Previous twice") << QStringLiteral("P,P");
}

void TestCopy::aBlankLabelCopiesNothing()
{
    QFETCH(QString, steps);
    Fixture f;
    f.run(steps);
    QVERIFY(f.view.text.empty());
    QVERIFY(!f.controller.canCopyPassage());
    f.view.calls.clear();
    const Snapshot before = f.snapshot();
    f.controller.run(Command::CopyPassage);
    QCOMPARE(f.view.calls, QStringList());
    QVERIFY(f.view.announcements.isEmpty());
    SAPIENTA_ONLY_CHANGED(before, f.snapshot());
    // The next passage can be copied again.
    f.drawIndex(3);
    QVERIFY(f.controller.canCopyPassage());
    f.controller.run(Command::CopyPassage);
    QCOMPARE(f.view.copied, QStringList{copyOf(lookupPassage(3))});
}

void TestCopy::nothingAfterTheEnd()
{
    Fixture f;
    f.key(27); // Esc
    QVERIFY(!f.controller.canCopyPassage());
    f.view.calls.clear();
    f.controller.run(Command::CopyPassage);
    QCOMPARE(f.view.calls, QStringList());
}

QTEST_APPLESS_MAIN(TestCopy)
#include "tst_copy.moc"
