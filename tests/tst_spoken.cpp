// What a screen reader is told beyond the screen, and instead of what it
// would spell out: where a save went, a box's words, an empty label.
#include "app/spoken.h"
#include "app/about.h"
#include "passages/catalogue.h"
#include "passages/passage.h"
#include "savefile/passagewriter.h"

#include <QTest>

using namespace sapienta;

namespace {
// Turns UTF-16 text into a QString, a type Qt Test can print, so that a failed QCOMPARE shows both
// texts.
QString q(const std::u16string &s)
{
    return QString::fromStdU16String(s);
}
} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there. QFETCH finds a column by its name and type, so a renamed column must change in both
// slots of the pair.
class TestSpoken : public QObject {
    Q_OBJECT
private slots:
    void aSaveSaysTheFileAndTheFolderOnlyWhenAsked_data();
    void aSaveSaysTheFileAndTheFolderOnlyWhenAsked();
    void aWholePathIsSaidByName_data();
    void aWholePathIsSaidByName();
    void aBoxIsSaidWithoutItsNoise_data();
    void aBoxIsSaidWithoutItsNoise();
    void anEmptyLabelIsReadAsAnEmptyWindow_data();
    void anEmptyLabelIsReadAsAnEmptyWindow();
};

// A row gives the file and folder of a save, then the words with the folder asked for and without
// it. Of a path only the last part is said: /srv/passages gives passages.
void TestSpoken::aSaveSaysTheFileAndTheFolderOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::newRow("the working folder") << "Sapienta.txt" << "/home/ann"
                                        << "Saved to Sapienta.txt in the folder ann" << "Saved to Sapienta.txt";
    QTest::newRow("a file named with its folder")
        << "/srv/passages/Sapienta.txt" << "/srv/passages" << "Saved to Sapienta.txt in the folder passages"
        << "Saved to Sapienta.txt";
    QTest::newRow("a relative folder in the name") << "out/Sapienta.txt" << "/home/ann/out"
                                                   << "Saved to Sapienta.txt in the folder out" << "Saved to Sapienta.txt";
    // The root has no last part to say, so it gets words of its own instead of an empty name.
    QTest::newRow("the root folder") << "/Sapienta.txt" << "/" << "Saved to Sapienta.txt in the root folder"
                                     << "Saved to Sapienta.txt";
    QTest::newRow("a folder with a slash at its end") << "Sapienta.txt" << "/home/ann/"
                                                      << "Saved to Sapienta.txt in the folder ann" << "Saved to Sapienta.txt";
    // Qt Test reads a char literal as UTF-8 when it fills a QString column, and toStdString()
    // writes UTF-8 again, so the folder reaches SaveResult with its letter intact.
    QTest::newRow("a folder that is not ASCII") << "Sapienta.txt" << "/home/Zo\u00EB"
                                                << "Saved to Sapienta.txt in the folder Zo\u00EB" << "Saved to Sapienta.txt";
}

void TestSpoken::aSaveSaysTheFileAndTheFolderOnlyWhenAsked()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, first);
    QFETCH(QString, later);
    // Both calls get the same result, so only the flag can make the two sentences differ.
    const SaveResult result{true, file.toStdString(), folder.toStdString(), {}};
    QCOMPARE(q(savedAnnouncement(result, true)), first);
    QCOMPARE(q(savedAnnouncement(result, false)), later);
}

// The rows that start with a slash are reworded; the last two do not, and come back as they are.
void TestSpoken::aWholePathIsSaidByName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("said");
    QTest::newRow("a file") << "/usr/share/doc/sapienta/README.md" << "README.md in the folder sapienta";
    QTest::newRow("a file at the root") << "/README.md" << "README.md in the root folder";
    // The slash at the end must not count as an empty last part: /home/ann/ is ann inside home.
    QTest::newRow("a folder") << "/home/ann/" << "ann in the folder home";
    QTest::newRow("the root") << "/" << "the root folder";
    QTest::newRow("not a path") << "man sapienta" << "man sapienta";
    QTest::newRow("a relative path") << "doc/README.md" << "doc/README.md";
}

void TestSpoken::aWholePathIsSaidByName()
{
    QFETCH(QString, path);
    QFETCH(QString, said);
    QCOMPARE(q(spokenPath(path.toStdU16String())), said);
}

void TestSpoken::aBoxIsSaidWithoutItsNoise_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");
    // The shown text is the constant itself, so a change to kAboutTitle needs the expected words
    // here changed too.
    QTest::newRow("the About title: blanks as one, no run of full stops")
        << q(std::u16string(kAboutTitle)) << "Sapienta! The gift of Wisdom that keeps on giving";
    QTest::newRow("a whole path in a line") << "Documentation: /work/sapienta/README.md"
                                            << "Documentation: README.md in the folder sapienta";
    QTest::newRow("the manual page stays") << "Documentation: man sapienta" << "Documentation: man sapienta";
    // Three blanks between words become one, the four at the end go altogether, and both line
    // breaks stay.
    QTest::newRow("lines stay lines, an empty one too")
        << "Sapienta:   by God.\r\n\r\nClick the passage.    " << "Sapienta: by God.\r\n\r\nClick the passage.";
    QTest::newRow("one full stop and an ellipsis in a word stay") << "Wait. Then... go ." << "Wait. Then... go .";
}

void TestSpoken::aBoxIsSaidWithoutItsNoise()
{
    QFETCH(QString, shown);
    QFETCH(QString, said);
    QCOMPARE(q(spokenBoxText(shown.toStdU16String())), said);
}

void TestSpoken::anEmptyLabelIsReadAsAnEmptyWindow_data()
{
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("empty") << QString() << QStringLiteral("Empty window");
    QTest::newRow("only line breaks") << QStringLiteral("\r\n\r\n") << QStringLiteral("Empty window");
    // What Copy finds nothing to copy in is heard as empty too.
    QTest::newRow("tabs and no-break spaces") << QStringLiteral("\t\u00A0\r\n \t") << QStringLiteral("Empty window");
    // Label and expected words are the same string, so the row follows the catalogue and checks
    // only that nothing is altered.
    const QString opening = q(shownText(kOpeningPassage));
    QTest::newRow("a passage, as it is") << opening << opening;
}

void TestSpoken::anEmptyLabelIsReadAsAnEmptyWindow()
{
    QFETCH(QString, labelText);
    QFETCH(QString, spoken);
    QCOMPARE(q(spokenPassage(labelText.toStdU16String())), spoken);
}

// The tests only pass strings through functions, so no application object is created.
QTEST_APPLESS_MAIN(TestSpoken)
#include "tst_spoken.moc"
