// The saved-passages file as the window uses it: the first save creates the
// file and later ones append, a failed save leaves the file as it was, two
// programs saving at once never interleave, and the message names the folder.
#include "savefile/entrybytes.h"
#include "savefile/savedpassagesfile.h"
#include "support/savefiletest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sapienta;
using namespace sapienta::test;

Q_DECLARE_METATYPE(std::u16string)

namespace {

// Each value is a state of the folder that faultLeavesTheFileAsItWas sets up in its first switch
// and checks after the save in its second, so a new value needs a case in both as well as a data
// row.
enum class Fault {
    ReadOnlyDirectory,
    ReadOnlyDirectoryAndFile,
    DirectoryInTheWay,
    FullDisk,
    SizeLimitMidEntry,
};

// The concurrent test's entries: which writer, which entry, and a length that
// differs from entry to entry, up to a few pages.
int fillLength(int writer, int i)
{
    // The result lies between 1 and 6000. The 1 matters because the reader's pattern asks for at
    // least one x. Writer 1 gets 2730 for entry 0 (104729 % 6000 is 2729) and 4649 for entry 1;
    // writer 2 starts with 5459. The reader calls this again to check that no run of x was cut
    // short or extended.
    return 1 + static_cast<int>((static_cast<long>(i) * 7919 + writer * 104729L) % 6000);
}

// The text holds no CR or LF of its own, so in the file the first CR LF CR LF after an entry's
// opening is that entry's end. Writer 1's entry 0 reads "W1 0 " and then 2730 x.
std::string concurrentEntry(int writer, int i)
{
    std::u16string text = u"W";
    for (const char c : std::to_string(writer) + " " + std::to_string(i) + " ")
        text += static_cast<char16_t>(c);
    text.append(static_cast<std::size_t>(fillLength(writer, i)), u'x');
    return encodeSavedEntry(text);
}

} // namespace

class TestSavedPassagesFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstSaveCreatesAndLaterSavesAppend();
    void appendsAfterBytesItDidNotWrite();
    void folderIsAbsolute_data();
    void folderIsAbsolute();
    void faultLeavesTheFileAsItWas_data();
    void faultLeavesTheFileAsItWas();
    void twoProgramsSavingAtOnceNeverInterleave();
    void theFolderNamedIsTrue_data();
    void theFolderNamedIsTrue();

private:
    // Optional so that init can make a new folder for each run and cleanup can destroy it at a
    // fixed moment, not when the test object dies.
    std::optional<WorkingFolder> m_folder;
};

void TestSavedPassagesFile::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestSavedPassagesFile::cleanup()
{
    m_folder.reset();
}

void TestSavedPassagesFile::firstSaveCreatesAndLaterSavesAppend()
{
    QVERIFY(!QFileInfo::exists("Sapienta.txt"));
    SavedPassagesFile file;
    QByteArray expected;
    // The last passage comes twice on purpose: a repeat must be written again, not skipped, and an
    // empty label must still add its own entry.
    const std::u16string labels[] = {kOpeningText, u"", kSpaceCitedText, kSpaceCitedText};
    const QByteArray entries[] = {kOpeningEntry, kEmptyEntry, kSpaceCitedEntry, kSpaceCitedEntry};
    for (int i = 0; i < 4; ++i) {
        const SaveResult r = file.append(encodeSavedEntry(labels[i]));
        QVERIFY2(r.ok, r.reason.c_str());
        QCOMPARE(r.file, std::string("Sapienta.txt"));
        QCOMPARE(r.folder, currentFolder());
        QVERIFY(r.reason.empty());
        expected += entries[i];
        // The whole file, from its first byte: no mark, no header, nothing rewritten.
        QCOMPARE(readAll("Sapienta.txt"), expected);
    }
    // The no-break space must be the single byte A0; in UTF-8 it would be the two bytes C2 A0 and
    // this would fail.
    QVERIFY(readAll("Sapienta.txt").startsWith("\r\nProverbs\xA0"));
}

void TestSavedPassagesFile::appendsAfterBytesItDidNotWrite()
{
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    const SaveResult r = SavedPassagesFile().append(encodeSavedEntry(kSpaceCitedText));
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), kEarlier + kSpaceCitedEntry);
}

void TestSavedPassagesFile::folderIsAbsolute_data()
{
    // An @ stands for the working folder, which is filled in by the test itself: each row gets a
    // new folder from init, after this function has run.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder"); // relative to the working directory unless absolute

    QTest::newRow("the program's name, no directory") << "Sapienta.txt" << "";
    QTest::newRow("./ name") << "./Sapienta.txt" << "";
    QTest::newRow("sub-directory") << "sub/Sapienta.txt" << "sub";
    QTest::newRow("absolute") << "@/sub/Sapienta.txt" << "@/sub";
}

// The message names the folder; a relative one would say nothing to the user.
void TestSavedPassagesFile::folderIsAbsolute()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkdir("sub"));
    const QString here = QDir::current().canonicalPath();
    path.replace('@', here);
    folder.replace('@', here);
    // An empty folder means the working folder itself. With /tmp/x as the working folder, "sub"
    // becomes /tmp/x/sub, and "@/sub" is already /tmp/x/sub after the replacement.
    const QString want = QDir::isAbsolutePath(folder) ? folder
                         : folder.isEmpty()           ? here
                                                      : here + '/' + folder;
    const SaveResult r = SavedPassagesFile(path.toStdString()).append(kEmptyEntry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(QString::fromStdString(r.folder), want);
    // Only the folder is made absolute; the file is reported as it was given, so "./Sapienta.txt"
    // keeps its "./".
    QCOMPARE(QString::fromStdString(r.file), path);
}

void TestSavedPassagesFile::faultLeavesTheFileAsItWas_data()
{
    QTest::addColumn<Fault>("fault");
    // The errno the save should meet; the test compares its strerror text with the reason in the
    // result.
    QTest::addColumn<int>("error");

    QTest::newRow("read-only directory, no file yet") << Fault::ReadOnlyDirectory << EACCES;
    QTest::newRow("read-only directory and file") << Fault::ReadOnlyDirectoryAndFile << EACCES;
    QTest::newRow("a directory named Sapienta.txt") << Fault::DirectoryInTheWay << EISDIR;
    QTest::newRow("full disk (/dev/full)") << Fault::FullDisk << ENOSPC;
    // The kernel writes up to the limit, then refuses: a torn entry to take back.
    QTest::newRow("file-size limit in the middle of the entry") << Fault::SizeLimitMidEntry << EFBIG;
}

void TestSavedPassagesFile::faultLeavesTheFileAsItWas()
{
    QFETCH(Fault, fault);
    QFETCH(int, error);

    const QByteArray here = QFile::encodeName(QDir::currentPath());
    ChildSetup setup;
    switch (fault) {
    case Fault::ReadOnlyDirectory:
        // Root is not held back by permission bits, so without this the save would succeed when
        // the tests run as root.
        setup.unprivileged = true;
        QCOMPARE(::chmod(here.constData(), 0555), 0);
        break;
    case Fault::ReadOnlyDirectoryAndFile:
        setup.unprivileged = true;
        // The file has to be written before the two chmod calls, since afterwards an ordinary user
        // could neither create nor fill it.
        QVERIFY(writeAll("Sapienta.txt", kEarlier));
        QCOMPARE(::chmod("Sapienta.txt", 0444), 0);
        QCOMPARE(::chmod(here.constData(), 0555), 0);
        break;
    case Fault::DirectoryInTheWay:
        QVERIFY(QDir().mkdir("Sapienta.txt"));
        break;
    case Fault::FullDisk:
        QVERIFY(QFile::link("/dev/full", "Sapienta.txt"));
        break;
    case Fault::SizeLimitMidEntry:
        QVERIFY(writeAll("Sapienta.txt", kEarlier));
        // Nine bytes of the new entry fit under the limit. They must be gone again afterwards,
        // because the check below expects exactly kEarlier.
        setup.fileSizeLimit = static_cast<rlim_t>(kEarlier.size() + 9);
        break;
    }

    // The save runs in a child so that dropped privileges and a lowered size limit do not stick to
    // the test process. Going over the limit also raises SIGXFSZ, which by default ends a process.
    const ChildOutcome outcome = saveInChild(setup, encodeSavedEntry(kSpaceCitedText));
    // The program goes on after a failed save: the saving process lives to report.
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    const SaveResult &r = outcome.result;
    QVERIFY(!r.ok);
    QCOMPARE(r.file, std::string("Sapienta.txt"));
    QCOMPARE(r.folder, currentFolder());
    QVERIFY(!r.reason.empty());
    QCOMPARE(QString::fromStdString(r.reason), QString::fromLocal8Bit(std::strerror(error)));

    const QFileInfo info("Sapienta.txt");
    switch (fault) {
    case Fault::ReadOnlyDirectory:
        // exists() follows links and is false for a dangling one, so the link is asked about
        // separately.
        QVERIFY(!info.exists() && !info.isSymLink());
        break;
    case Fault::ReadOnlyDirectoryAndFile:
    case Fault::SizeLimitMidEntry:
        QCOMPARE(readAll("Sapienta.txt"), kEarlier);
        break;
    case Fault::DirectoryInTheWay:
        QVERIFY(info.isDir());
        QVERIFY(QDir("Sapienta.txt").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        break;
    case Fault::FullDisk:
        // The link must still be a link: a save that put a new file in its place would show here.
        // The content is not read, as /dev/full yields zero bytes without end.
        QVERIFY(info.isSymLink());
        QCOMPARE(info.symLinkTarget(), QStringLiteral("/dev/full"));
        break;
    }
}

void TestSavedPassagesFile::twoProgramsSavingAtOnceNeverInterleave()
{
    constexpr int kWriters = 2;
    constexpr int kEntries = 2000;

    // Both start together on a signal, so their saves overlap.
    int gate[2];
    // Nothing is ever written to this pipe. A child's read returns only at end of file, which
    // comes when every copy of the write end is closed. So each child closes its own copy first,
    // and the parent must close its copy before waitpid, or all would wait for ever.
    QCOMPARE(::pipe(gate), 0);
    pid_t pids[kWriters];
    for (int w = 1; w <= kWriters; ++w) {
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        // The child leaves through _exit in both outcomes, so it never returns into the test
        // runner or flushes output buffers copied from the parent.
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            // Built after the fork, so the writers share no object, just as two separate programs
            // would not.
            SavedPassagesFile file;
            for (int i = 0; i < kEntries; ++i)
                if (!file.append(concurrentEntry(w, i)).ok)
                    ::_exit(1);
            ::_exit(0);
        }
        pids[w - 1] = pid;
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : pids) {
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a writer failed to save");
    }

    // The file is a run of whole entries; each writer's appear once each, in its order.
    const QByteArray all = readAll("Sapienta.txt");
    qsizetype expectedSize = 0;
    for (int w = 1; w <= kWriters; ++w)
        for (int i = 0; i < kEntries; ++i)
            expectedSize += static_cast<qsizetype>(concurrentEntry(w, i).size());
    // The total does not depend on how the writers took turns, so lost or doubled bytes show here
    // before the entries are taken apart.
    QCOMPARE(all.size(), expectedSize);

    static const QRegularExpression shape(QStringLiteral("^W(\\d) (\\d+) (x+)$"));
    // Indexed by writer number, which starts at 1; slot 0 stays unused. Each slot holds the entry
    // number expected next, so a missing, repeated or reordered entry fails the comparison.
    int next[kWriters + 1] = {};
    qsizetype pos = 0;
    int count = 0;
    while (pos < all.size()) {
        QVERIFY2(all.mid(pos, 2) == "\r\n",
                 qPrintable(QStringLiteral("entry %1 does not open with CR LF").arg(count)));
        // The search starts past the opening CR LF. If writer 1's entry 0 comes first, its text is
        // 5 + 2730 = 2735 characters from offset 2, so end is 2737 and the next entry starts at
        // 2741. Without a closing mark indexOf gives -1 and the next check fails.
        const qsizetype end = all.indexOf("\r\n\r\n", pos + 2);
        QVERIFY(end > pos);
        const QString text = QString::fromLatin1(all.mid(pos + 2, end - pos - 2));
        const auto m = shape.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("entry %1 is torn or mixed: %2")
                                              .arg(count)
                                              .arg(text.left(40))));
        const int w = m.captured(1).toInt();
        const int i = m.captured(2).toInt();
        QVERIFY(w >= 1 && w <= kWriters);
        QCOMPARE(i, next[w]);
        QCOMPARE(m.capturedLength(3), fillLength(w, i));
        ++next[w];
        ++count;
        pos = end + 4;
    }
    for (int w = 1; w <= kWriters; ++w)
        QCOMPARE(next[w], kEntries);
}

// The message names the folder as it is: gone, or longer than PATH_MAX.
void TestSavedPassagesFile::theFolderNamedIsTrue_data()
{
    QTest::addColumn<bool>("gone");
    QTest::newRow("the working folder was removed") << true;
    QTest::newRow("a path longer than PATH_MAX") << false;
}

void TestSavedPassagesFile::theFolderNamedIsTrue()
{
    QFETCH(bool, gone);
    const std::string entry = encodeSavedEntry(kOpeningText);
    const QByteArray top = QFile::encodeName(QDir::currentPath());
    if (gone) {
        QCOMPARE(::mkdir("gone", 0700), 0);
        QCOMPARE(::chdir("gone"), 0);
        // Removed by its full path, because the process now stands inside it and the relative name
        // would no longer lead there. Linux allows this for an empty folder, and creating a file
        // in it then fails with ENOENT.
        QCOMPARE(::rmdir((top + "/gone").constData()), 0);
        const SaveResult r = SavedPassagesFile().append(entry);
        QVERIFY(!r.ok);
        QCOMPARE(r.folder, std::string("the working folder no longer exists"));
        QCOMPARE(QString::fromStdString(r.reason), QString::fromLocal8Bit(std::strerror(ENOENT)));
        return;
    }
    const QByteArray name(200, 'd');
    // With PATH_MAX at 4096 this is 4096 / 201 + 2 = 22 levels, which add 22 * 201 = 4422 bytes,
    // over the limit whatever the starting folder.
    const int depth = PATH_MAX / int(name.size() + 1) + 2;
    QByteArray expected = QFile::encodeName(QDir::current().canonicalPath());
    for (int i = 0; i < depth; ++i) {
        // One level at a time by relative name, since a single path of this length would be
        // refused by the system calls.
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
        QCOMPARE(::chdir(name.constData()), 0);
        expected += '/' + name;
    }
    QVERIFY(expected.size() > PATH_MAX);
    const SaveResult r = SavedPassagesFile().append(entry);
    const bool ok = r.ok;
    const std::string folder = r.folder;
    // The tree goes before the checks: a failing QVERIFY2 returns at once and would leave it
    // behind.
    removeDeepTree(top, name, depth);
    QVERIFY2(ok, r.reason.c_str());
    QCOMPARE(QByteArray::fromStdString(folder), expected);
}

QTEST_GUILESS_MAIN(TestSavedPassagesFile)
#include "tst_savedpassagesfile.moc"
