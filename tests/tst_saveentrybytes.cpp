// The bytes of one saved entry: Windows-1252, CR LF, a "?" for what the code
// page cannot hold.
#include "savefile/entrybytes.h"
#include "support/savefiletest.h"

#include <QTest>

using namespace sapienta;
using namespace sapienta::test;

// One table-driven test hands UTF-16 labels to encodeSavedEntry and compares every byte of the
// result. The expected bytes share one frame: CR LF, the text, then CR LF twice. The later rows
// probe where Unicode and the code page part ways.
Q_DECLARE_METATYPE(std::u16string)

class TestSavedEntryBytes : public QObject {
    Q_OBJECT
private slots:
    void entryBytes_data();
    void entryBytes();
};

void TestSavedEntryBytes::entryBytes_data()
{
    QTest::addColumn<std::u16string>("label");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("opening entry, no-break space as A0") << std::u16string(kOpeningText) << kOpeningEntry;
    QTest::newRow("citation with an ordinary space") << std::u16string(kSpaceCitedText) << kSpaceCitedEntry;
    QTest::newRow("empty label: three CR LF") << std::u16string() << kEmptyEntry;
    QTest::newRow("lone no-break space") << std::u16string(u"\u00A0") << QByteArray("\r\n\xA0\r\n\r\n");
    QTest::newRow("Latin-1 letters keep their byte")
        << std::u16string(u"\u00E9\u00FF\u00C0") << QByteArray("\r\n\xE9\xFF\xC0\r\n\r\n");
    // In order: U+20AC gives 80, U+2019 92, U+201C 93, U+2014 97, U+2122 99 and U+0178 9F.
    QTest::newRow("1252's own characters above FF")
        << std::u16string(u"\u20AC\u2019\u201C\u2014\u2122\u0178")
        << QByteArray("\r\n\x80\x92\x93\x97\x99\x9F\r\n\r\n");
    QTest::newRow("outside 1252: one ? each")
        << std::u16string(u"a\u4E2Db\u0101c") << QByteArray("\r\na?b?c\r\n\r\n");
    // Byte 80 belongs to the euro sign, so passing U+0080 straight through would change the
    // character.
    QTest::newRow("C1 controls and 1252's holes are not bytes 80..9F")
        << std::u16string(u"\u0080\u0081\u009F") << QByteArray("\r\n???\r\n\r\n");
    // The two UTF-16 units D83D DE00 must count as one.
    QTest::newRow("beyond U+FFFF: one ? for the one character")
        << std::u16string(u"x\U0001F600y") << QByteArray("\r\nx?y\r\n\r\n");
    // The literal is split because \xD800 followed directly by the letter a would read as one
    // longer hex escape. An unpaired unit must not swallow the letter after it.
    QTest::newRow("unpaired surrogates")
        << std::u16string(u"\xD800" u"a" u"\xDC00") << QByteArray("\r\n?a?\r\n\r\n");
}

void TestSavedEntryBytes::entryBytes()
{
    QFETCH(std::u16string, label);
    QFETCH(QByteArray, bytes);
    const std::string got = encodeSavedEntry(label);
    QCOMPARE(QByteArray::fromStdString(got), bytes);
}

QTEST_GUILESS_MAIN(TestSavedEntryBytes)
#include "tst_saveentrybytes.moc"
