// Save and About in the window logic, against the recording fake window: what
// a save writes, what a failed save shows and leaves alone, and the About box.
#include "app/about.h"
#include "app/keycodes.h"
#include "app/spoken.h"
#include "savefile/entrybytes.h"
#include "savefile/savedpassagesfile.h"
#include "support/fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace sapienta;
using namespace sapienta::test;

namespace {

const QByteArray kOpeningEntry =
    "\r\nProverbs\xA0"
    "9:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the knowledge of the "
    "holy is understanding.\r\n\r\n";
// Row 2: a no-break space in the citation.
const QByteArray kRow2Entry =
    "\r\nProverbs\xA0"
    "1:7\r\n\r\nThe fear of the LORD is the beginning of knowledge: but fools despise wisdom "
    "and instruction.\r\n\r\n";
// Row 567: the one citation with an ordinary space.
const QByteArray kRow567Entry =
    "\r\nProverbs 31:10,30,31\r\n\r\nWho can find a virtuous woman? for her price is far above "
    "rubies. Favour is deceitful, and beauty is vain: but a woman that feareth the LORD, she "
    "shall be praised. Give her of the fruit of her hands; and let her own works praise her in "
    "the gates.\r\n\r\n";
const QByteArray kEmptyEntry = "\r\n\r\n\r\n";

const QString kAboutTitleText =
    QStringLiteral("Sapienta!       The gift of Wisdom that keeps on giving .......");

// A writer that also marks in the window's call list when it wrote, so the
// order of writing and beeping shows.
class OrderedWriter : public FakeWriter {
public:
    explicit OrderedWriter(FakeView &window) : m_window(window) {}
    SaveResult append(std::string_view entry) override
    {
        m_window.calls << "append";
        return FakeWriter::append(entry);
    }

private:
    FakeView &m_window;
};

// Writes mark the call list, so the order of writing and beeping shows.
using SaveFixture = BasicFixture<FakeView, OrderedWriter>;

} // namespace

class TestSaveAbout : public QObject {
    Q_OBJECT
private slots:
    void saveBeforeAnyDrawWritesTheOpeningEntryThenBeeps_data();
    void saveBeforeAnyDrawWritesTheOpeningEntryThenBeeps();
    void saveWritesWhatTheLabelShows_data();
    void saveWritesWhatTheLabelShows();
    void failedSaveWarnsAndChangesNothing_data();
    void failedSaveWarnsAndChangesNothing();
    void savesReachTheFileByteForByte();
    void everyPassageIsMarkedWhileItIsSaved();
    void aboutBox();
    void aboutChangesNothingAndCanBeShownAgain();
};

void TestSaveAbout::saveBeforeAnyDrawWritesTheOpeningEntryThenBeeps_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Save menu item") << false;
    QTest::newRow("S key") << true;
}

void TestSaveAbout::saveBeforeAnyDrawWritesTheOpeningEntryThenBeeps()
{
    QFETCH(bool, byKey);
    SaveFixture f;
    if (byKey) {
        std::int16_t code = vk::letter('S');
        f.controller.keyPressed(code);
    } else {
        f.controller.run(Command::Save);
    }
    QCOMPARE(f.written(), kOpeningEntry);
    // The beep comes once, and only after the entry is written; a screen
    // reader then hears where it went.
    QCOMPARE(f.view.calls, QStringList({"append", "beep", "announce"}));
    QCOMPARE(f.view.announcements, QStringList({"Saved to Sapienta.txt in the folder nowhere"}));
    QCOMPARE(f.view.beeps, 1);
    QCOMPARE(f.view.messageBoxes, 0);
}

void TestSaveAbout::saveWritesWhatTheLabelShows_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("row with a no-break space") << "2,S" << kRow2Entry;
    QTest::newRow("row 567, ordinary space") << "567,S" << kRow567Entry;
    QTest::newRow("Previous after two draws: the earlier passage") << "567,2,P,S" << kRow567Entry;
    QTest::newRow("Previous before a second draw: three CR LF") << "2,P,S" << kEmptyEntry;
    QTest::newRow("the same passage twice") << "2,S,S" << kRow2Entry + kRow2Entry;
    QTest::newRow("saves in turn, each in its place")
        << "S,567,S,2,P,S,P,S" << kOpeningEntry + kRow567Entry + kRow567Entry + kRow567Entry;
    QTest::newRow("color mode writes the same bytes") << "C,2,S" << kRow2Entry;
}

void TestSaveAbout::saveWritesWhatTheLabelShows()
{
    QFETCH(QString, steps);
    QFETCH(QByteArray, bytes);
    SaveFixture f;
    f.run(steps);
    QCOMPARE(f.written(), bytes);
    QCOMPARE(f.view.beeps, static_cast<int>(steps.count('S')));
}

void TestSaveAbout::failedSaveWarnsAndChangesNothing_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QByteArray>("shown"); // what the label shows, as saved once the fault is gone
    QTest::newRow("before any draw") << "" << kOpeningEntry;
    QTest::newRow("after a draw in color mode") << "C,567" << kRow567Entry;
    QTest::newRow("after Previous, black on white") << "B,2,567,P" << kRow2Entry;
}

void TestSaveAbout::failedSaveWarnsAndChangesNothing()
{
    QFETCH(QString, steps);
    QFETCH(QByteArray, shown);
    SaveFixture f;
    f.run(steps);
    f.writer.failReason = "No space left on device";
    f.view.calls.clear();
    const int beepsBefore = f.view.beeps;
    const Snapshot before = f.snapshot();

    f.controller.run(Command::Save);

    // The box is what a screen reader reads; no "Saved to" claims otherwise.
    QCOMPARE(f.view.calls, QStringList({"append", "messageBox"}));
    QCOMPARE(f.view.messageBoxes, 1);
    QCOMPARE(f.view.beeps, beepsBefore);
    QCOMPARE(f.view.lastMessageIcon, MessageIcon::Warning);
    QVERIFY(!f.view.lastMessageTitle.empty());
    const QString body = q(f.view.lastMessageBody);
    QVERIFY2(body.contains("Sapienta.txt"), qPrintable(body));
    QVERIFY2(body.contains("/nowhere"), qPrintable(body));
    QVERIFY2(body.contains("No space left on device"), qPrintable(body));
    // Said as shown: where it failed, in full, is what the user needs.
    QCOMPARE(q(f.view.lastSpokenBody), body);
    QVERIFY(f.writer.entries.empty());
    SAPIENTA_ONLY_CHANGED(before, f.snapshot(), "messageBoxes");
    QVERIFY(!f.controller.ended());
    QCOMPARE(f.view.quits, 0);

    // The program goes on: once the fault is gone, the same passage saves.
    f.writer.failReason.clear();
    f.controller.run(Command::Save);
    QCOMPARE(f.written(), shown);
    QCOMPARE(f.view.beeps, beepsBefore + 1);
    QCOMPARE(f.view.announcements.size(), 1); // the save that went through
}

// The logic and the real file together: what the label shows is what lands on disk.
void TestSaveAbout::savesReachTheFileByteForByte()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Sapienta.txt");
    FakeView view;
    ScriptedRandom random;
    SavedPassagesFile file(QFile::encodeName(path).toStdString());
    WindowController controller(view, random, file);
    controller.start();

    controller.run(Command::Save);
    random.drawEndingIn(r2For(567));
    controller.drawPassage();
    controller.run(Command::Save);
    random.drawEndingIn(r2For(2));
    controller.drawPassage();
    controller.run(Command::Save);
    controller.run(Command::Previous);
    controller.run(Command::Save);

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), kOpeningEntry + kRow567Entry + kRow2Entry + kRow567Entry);
    QCOMPARE(view.beeps, 4);
    QCOMPARE(view.messageBoxes, 0);
    // Each save names the file, the first its folder too, as it lies on disk.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    QCOMPARE(view.announcements, QStringList({QStringLiteral("Saved to Sapienta.txt in the folder ") + folder,
                                              "Saved to Sapienta.txt", "Saved to Sapienta.txt", "Saved to Sapienta.txt"}));
}

// A save marks its entry while it writes it, up to kLongestEntry bytes, and
// trusts no mark of a longer one: every entry the program can write fits.
void TestSaveAbout::everyPassageIsMarkedWhileItIsSaved()
{
    std::size_t longest = encodeSavedEntry(shownText(lookupPassage(0))).size();
    for (const Passage &passage : allPassages())
        longest = std::max(longest, encodeSavedEntry(shownText(passage)).size());
    qInfo("the longest entry is %zu bytes; a save marks up to %zu", longest, kLongestEntry);
    QVERIFY(longest <= kLongestEntry);
}

void TestSaveAbout::aboutBox()
{
    SaveFixture f;
    f.controller.run(Command::About);
    QCOMPARE(f.view.messageBoxes, 1);
    QCOMPARE(f.view.lastMessageIcon, MessageIcon::None);

    const QString title = q(f.view.lastMessageTitle);
    QCOMPARE(title, kAboutTitleText);
    QCOMPARE(title.size(), 63);

    const QString body = q(f.view.lastMessageBody);
    const QStringList lines = body.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 9);
    for (const QString &line : lines)
        QVERIFY2(!line.contains('\r') && !line.contains('\n'), qPrintable(line));
    QCOMPARE(lines[0], QStringLiteral("Sapienta:   by God, through King Solomon."));
    for (const int empty : {1, 4, 6})
        QVERIFY2(lines[empty].isEmpty(), qPrintable(QStringLiteral("line %1").arg(empty + 1)));
    for (const int full : {2, 3, 5, 7, 8})
        QVERIFY2(!lines[full].trimmed().isEmpty(), qPrintable(QStringLiteral("line %1").arg(full + 1)));
    // Nothing before the first line or after the last.
    QVERIFY(!body.startsWith(QStringLiteral("\r\n")) && !body.endsWith(QStringLiteral("\r\n")));

    QVERIFY2(lines[2].contains("C++") && lines[2].contains("Qt 6") && lines[2].contains("Linux"),
             qPrintable(lines[2]));
    QVERIFY2(lines[3].contains("the Sapienta developers"), qPrintable(lines[3]));
    // One sentence ending in a full stop and exactly four spaces.
    QVERIFY2(lines[5].endsWith(QStringLiteral(".    ")) && !lines[5].endsWith(QStringLiteral("     ")),
             qPrintable(lines[5]));
    QCOMPARE(lines[5].count('.'), 1);
    // The documentation line names a README that is there, or the manual page.
    QVERIFY2(lines[7].startsWith(QStringLiteral("Documentation: ")), qPrintable(lines[7]));
    const QString documentation = lines[7].mid(15);
    QVERIFY2(documentation == QLatin1String("man sapienta")
                 || (documentation.endsWith(QLatin1String("/README.md")) && QFileInfo(documentation).isFile()),
             qPrintable(lines[7]));
    QCOMPARE(q(aboutBody()), body);
    // A screen reader gets the same words, without the run of full stops and
    // the whole path that it would spell out.
    QCOMPARE(q(f.view.lastSpokenTitle), QStringLiteral("Sapienta! The gift of Wisdom that keeps on giving"));
    QCOMPARE(q(f.view.lastSpokenBody), q(spokenBoxText(aboutBody())));
    QVERIFY2(!q(f.view.lastSpokenBody).contains(QLatin1Char('/')), qPrintable(q(f.view.lastSpokenBody)));
}

void TestSaveAbout::aboutChangesNothingAndCanBeShownAgain()
{
    SaveFixture f;
    f.run("C,567,2,P");
    f.view.calls.clear();
    const Snapshot before = f.snapshot();
    const std::u16string firstBody = aboutBody();

    for (int i = 1; i <= 3; ++i) {
        f.controller.run(Command::About);
        QCOMPARE(f.view.messageBoxes, i);
        QCOMPARE(q(f.view.lastMessageBody), q(firstBody));
        QCOMPARE(q(f.view.lastMessageTitle), kAboutTitleText);
        QCOMPARE(f.view.lastMessageIcon, MessageIcon::None);
    }
    QCOMPARE(f.view.calls, QStringList({"messageBox", "messageBox", "messageBox"}));
    SAPIENTA_ONLY_CHANGED(before, f.snapshot(), "messageBoxes");
    QCOMPARE(f.view.beeps, 0);
    QVERIFY(f.writer.entries.empty());
    QVERIFY(!f.controller.ended());

    // The program goes on: a draw after the box still works.
    f.run("2");
    QCOMPARE(f.controller.state().passageIndex, 2);
}

QTEST_APPLESS_MAIN(TestSaveAbout)
#include "tst_save_about.moc"
