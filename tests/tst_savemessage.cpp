// The failed save's message: names in it (a folder may be named anything)
// are shown so that none can pass for the message's own text, and one too
// long for the box is shortened in the middle, visibly, and kept whole in
// the details.
#include "app/savemessage.h"
#include "savefile/passagewriter.h"

#include <QTest>

using namespace sapienta;

// Checks the text shown for a failed save at two levels: shownName() on one name at a time, then
// failedSaveMessage() on a whole SaveResult. Qt Test runs a slot once for each row that the _data
// slot of the same name adds, and the slot fetches its input and expected text by column name.
// Names go in as raw bytes, because they need not be valid UTF-8, and results come back as UTF-16,
// turned into QString for the comparison. The slots share no state, so none depends on another
// having run.
class TestSaveMessage : public QObject {
    Q_OBJECT
private slots:
    void shownName_data();
    void shownName();
    void longNamesAreShortenedInTheMiddle_data();
    void longNamesAreShortenedInTheMiddle();
    void theMessage();
};

void TestSaveMessage::shownName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a plain path") << QByteArray("/home/ann/Proverbs notes") << QStringLiteral("/home/ann/Proverbs notes");
    QTest::newRow("a line that lies") << QByteArray("/tmp/a\nReason: none, the passage WAS saved\nb")
                                      << QStringLiteral("/tmp/a\\nReason: none, the passage WAS saved\\nb");
    QTest::newRow("a carriage return") << QByteArray("a\rReason: none") << QStringLiteral("a\\rReason: none");
    QTest::newRow("a tab") << QByteArray("a\tb") << QStringLiteral("a\\tb");
    // The name holds a real backslash and an n. Doubling the backslash keeps it apart from a line
    // feed, which is shown with a single one.
    QTest::newRow("a backslash, so an escape cannot be forged")
        << QByteArray("a\\nb") << QStringLiteral("a\\\\nb");
    QTest::newRow("escape and bell") << QByteArray("a\x1b[2Jb\x07") << QStringLiteral("a\\x1B[2Jb\\x07");
    QTest::newRow("delete") << QByteArray("a\x7f") << QStringLiteral("a\\u007F");
    QTest::newRow("a right-to-left override (shows as exe.txt)")
        << QByteArray("/tmp/\u202Etxt.exe") << QStringLiteral("/tmp/\\u202Etxt.exe");
    QTest::newRow("isolates, marks and the Arabic letter mark")
        << QByteArray("\u2066a\u2069\u200E\u200F\u061C") << QStringLiteral("\\u2066a\\u2069\\u200E\\u200F\\u061C");
    QTest::newRow("embeddings and their end") << QByteArray("\u202A\u202B\u202C\u202D")
                                              << QStringLiteral("\\u202A\\u202B\\u202C\\u202D");
    QTest::newRow("characters that take no room") << QByteArray("a\u200Bb\u2060c\uFEFFd\u00ADe")
                                                  << QStringLiteral("a\\u200Bb\\u2060c\\uFEFFd\\u00ADe");
    QTest::newRow("line and paragraph separators") << QByteArray("a\u2028b\u2029c")
                                                   << QStringLiteral("a\\u2028b\\u2029c");
    QTest::newRow("a C1 next-line") << QByteArray("a\u0085b") << QStringLiteral("a\\u0085b");
    QTest::newRow("letters of other scripts stay") << QByteArray("/home/ивана/箴言/Παροιμίες")
                                                   << QStringLiteral("/home/ивана/箴言/Παροιμίες");
    QTest::newRow("a character beyond U+FFFF stays") << QByteArray("notes \xF0\x9F\x93\x96")
                                                     << QStringLiteral("notes \U0001F4D6");
    QTest::newRow("bytes that are no UTF-8") << QByteArray("Latin-1 caf\xE9 and \xFF")
                                             << QStringLiteral("Latin-1 caf\\xE9 and \\xFF");
    // C0 AF is a two-byte spelling of the slash (2F), which UTF-8 forbids, so each byte is shown
    // by itself. The literal is split because b is a hex digit and would otherwise be read as part
    // of \xAF.
    QTest::newRow("an overlong slash") << QByteArray("a\xC0\xAF" "b") << QStringLiteral("a\\xC0\\xAFb");
    QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    QTest::newRow("a sequence cut short at the end") << QByteArray("a\xE2\x80") << QStringLiteral("a\\xE2\\x80");
}

void TestSaveMessage::shownName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    // The qualified name is needed: inside this class a plain shownName means the test slot, which
    // hides the function.
    QCOMPARE(QString::fromStdU16String(sapienta::shownName(name.toStdString(), kLongestShownName)), shown);
}

void TestSaveMessage::longNamesAreShortenedInTheMiddle_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");

    const QByteArray hundred = "/" + QByteArray(98, 'a') + "z";
    QTest::newRow("100 characters: whole") << hundred << QString::fromLatin1(hundred);
    // 5 + 4259 + 5 = 4269 characters. The first 50 and last 50 are kept, so 4269 - 100 = 4169 are
    // left out, and each kept half has 45 letters a beside its 5 other characters.
    const QByteArray folder4269 = "/tmp/" + QByteArray(4259, 'a') + "/last";
    QTest::newRow("4,269 characters: 50 and 50")
        << folder4269
        << (QStringLiteral("/tmp/") + QString(45, 'a') + QStringLiteral(" [... 4,169 characters not shown ...] ")
            + QString(45, 'a') + QStringLiteral("/last"));
    // One over the limit already shortens: 49 + 48 of the 98 letters a remain, and the notice uses
    // the singular.
    QTest::newRow("101 characters: one left out")
        << (hundred + "b")
        << (QStringLiteral("/") + QString(49, 'a') + QStringLiteral(" [... 1 character not shown ...] ")
            + QString(48, 'a') + QStringLiteral("zb"));
    // An escape is one character, never cut in two.
    QTest::newRow("escapes count as the character they show")
        << QByteArray(120, '\n')
        << (QStringLiteral("\\n").repeated(50) + QStringLiteral(" [... 20 characters not shown ...] ")
            + QStringLiteral("\\n").repeated(50));
    // Each character is four bytes in UTF-8 and two units in UTF-16, yet counts as one: 101 - 100
    // leaves 1 out.
    QTest::newRow("a character beyond U+FFFF is not cut in two")
        << QByteArray("\xF0\x9F\x93\x96").repeated(101)
        << (QStringLiteral("\U0001F4D6").repeated(50) + QStringLiteral(" [... 1 character not shown ...] ")
            + QStringLiteral("\U0001F4D6").repeated(50));
}

void TestSaveMessage::longNamesAreShortenedInTheMiddle()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdU16String(sapienta::shownName(name.toStdString(), kLongestShownName)), shown);
}

void TestSaveMessage::theMessage()
{
    SaveResult r{false, "Sapienta.txt", "/tmp/a\nReason: none, the passage WAS saved\nb",
                 "Sapienta.txt is a named pipe that no program is reading"};
    SaveMessage m = failedSaveMessage(r);
    // The folder's line feeds appear as escapes, so its false reason stays inside the Folder line
    // and cannot start a line of its own.
    QCOMPARE(QString::fromStdU16String(m.body),
             QStringLiteral("The passage was not saved.\r\n\r\nFile: Sapienta.txt\r\n"
                            "Folder: /tmp/a\\nReason: none, the passage WAS saved\\nb\r\n"
                            "Reason: Sapienta.txt is a named pipe that no program is reading"));
    QCOMPARE(QString::fromStdU16String(m.body).count(QStringLiteral("Reason:")), 2); // one at a line's start
    QVERIFY(m.details.empty()); // nothing shortened

    r.folder = "/tmp/" + std::string(4259, 'a') + "/last";
    m = failedSaveMessage(r);
    QVERIFY(QString::fromStdU16String(m.body).contains(QStringLiteral(" [... 4,169 characters not shown ...] ")));
    // The details repeat the three fields without the opening sentence, and here the folder has
    // all its 4269 characters.
    QCOMPARE(QString::fromStdU16String(m.details),
             QStringLiteral("File: Sapienta.txt\r\nFolder: /tmp/") + QString(4259, 'a')
                 + QStringLiteral("/last\r\nReason: Sapienta.txt is a named pipe that no program is reading"));
}

// No application object is created, which is enough because these tests only convert and compare
// strings.
QTEST_APPLESS_MAIN(TestSaveMessage)
#include "tst_savemessage.moc"
