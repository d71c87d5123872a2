// What a screen reader is told beyond the screen: the window's accessible
// name for each label text, and where a save went.
#include "app/spoken.h"
#include "passages/catalogue.h"
#include "passages/passage.h"
#include "savefile/passagewriter.h"

#include <QTest>

using namespace sapienta;

namespace {
QString q(const std::u16string &s)
{
    return QString::fromStdU16String(s);
}
} // namespace

class TestSpoken : public QObject {
    Q_OBJECT
private slots:
    void windowNameCarriesTheCitation_data();
    void windowNameCarriesTheCitation();
    void savedAnnouncementNamesTheFullPath_data();
    void savedAnnouncementNamesTheFullPath();
    void anEmptyLabelIsReadAsAnEmptyWindow_data();
    void anEmptyLabelIsReadAsAnEmptyWindow();
};

void TestSpoken::windowNameCarriesTheCitation_data()
{
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<QString>("name");
    QTest::newRow("opening passage, no-break space made plain")
        << q(shownText(kOpeningPassage)) << QStringLiteral("Sapienta, Proverbs 9:10");
    QTest::newRow("row 567, ordinary space")
        << q(shownText(lookupPassage(567))) << QStringLiteral("Sapienta, Proverbs 31:10,30,31");
    QTest::newRow("row 2")
        << q(shownText(lookupPassage(2))) << QStringLiteral("Sapienta, Proverbs 1:7");
    QTest::newRow("empty label (Previous before a second draw)") << QString() << QStringLiteral("Sapienta");
    QTest::newRow("a line without a break") << QStringLiteral("Proverbs 3:5") << QStringLiteral("Sapienta, Proverbs 3:5");
}

void TestSpoken::windowNameCarriesTheCitation()
{
    QFETCH(QString, labelText);
    QFETCH(QString, name);
    QCOMPARE(q(windowAccessibleName(labelText.toStdU16String())), name);
}

void TestSpoken::savedAnnouncementNamesTheFullPath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("the working folder") << "Sapienta.txt" << "/home/ann" << "Saved to /home/ann/Sapienta.txt";
    QTest::newRow("a file named with its folder")
        << "/srv/passages/Sapienta.txt" << "/srv/passages" << "Saved to /srv/passages/Sapienta.txt";
    QTest::newRow("a relative folder in the name") << "out/Sapienta.txt" << "/home/ann/out"
                                                   << "Saved to /home/ann/out/Sapienta.txt";
    QTest::newRow("the root folder") << "/Sapienta.txt" << "/" << "Saved to /Sapienta.txt";
    QTest::newRow("a folder that is not ASCII") << "Sapienta.txt" << "/home/Zo\u00EB"
                                                << "Saved to /home/Zo\u00EB/Sapienta.txt";
}

void TestSpoken::savedAnnouncementNamesTheFullPath()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, spoken);
    const SaveResult result{true, file.toStdString(), folder.toStdString(), {}};
    QCOMPARE(q(savedAnnouncement(result)), spoken);
}

void TestSpoken::anEmptyLabelIsReadAsAnEmptyWindow_data()
{
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("empty") << QString() << QStringLiteral("Empty window");
    QTest::newRow("only line breaks") << QStringLiteral("\r\n\r\n") << QStringLiteral("Empty window");
    // What Copy finds nothing to copy in is heard as empty too.
    QTest::newRow("tabs and no-break spaces") << QStringLiteral("\t\u00A0\r\n \t") << QStringLiteral("Empty window");
    const QString opening = q(shownText(kOpeningPassage));
    QTest::newRow("a passage, as it is") << opening << opening;
}

void TestSpoken::anEmptyLabelIsReadAsAnEmptyWindow()
{
    QFETCH(QString, labelText);
    QFETCH(QString, spoken);
    QCOMPARE(q(spokenPassage(labelText.toStdU16String())), spoken);
}

QTEST_APPLESS_MAIN(TestSpoken)
#include "tst_spoken.moc"
