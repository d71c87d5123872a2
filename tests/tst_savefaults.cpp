// Saves on a disk that fails, a share that is slow and a server that stops
// answering, on a filesystem of the tests' own: the save never cuts bytes it
// did not write, never forgets a torn entry it could not read, reports what
// is on disk as it is, and does not wait without end where it need not.
#include "savefile/pendingmark.h"
#include "savefile/savedpassagesfile.h"
#include "support/faultyfilesystem.h"
#include "support/savefiletest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/xattr.h>
#include <unistd.h>

using namespace sapienta;
using namespace sapienta::test;

namespace {

const QByteArray kAppended = "a line another program appended without a lock\n";

// What `echo ... >> Sapienta.txt` does: open to append, write, close.
bool appendAsAnotherProgram(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, kAppended.constData(), std::size_t(kAppended.size())) == kAppended.size();
    return ::close(fd) == 0 && ok;
}

QByteArray markOn(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(p.constData(), kMarkName, value.data(), std::size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(n);
}

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aTornEntryIsNotCutOverWhatAnotherProgramAdded();
    void aFailedSyncIsNotCutOverWhatAnotherProgramAdded();
    void aProgramThatOpensTheFileDuringTheCutWaitsForIt();
    void aTornEntryThatCannotBeReadKeepsItsMark();
    void theSyncDecidesWhetherTheEntryIsSaved_data();
    void theSyncDecidesWhetherTheEntryIsSaved();
    void aStalledFilesystemIsGivenUpOnWithinTheBound_data();
    void aStalledFilesystemIsGivenUpOnWithinTheBound();
    void aSlowWriteIsWaitedFor();

private:
    // Writes our torn entry, marked, into the backing file: the file as a
    // SIGKILL between two pages leaves it. Returns the bytes before it.
    QByteArray tornFile(const QByteArray &entry, qint64 written);
    // One save into the filesystem's folder, in a child, running while the
    // test goes on.
    std::future<ChildOutcome> saveLater(const QByteArray &entry);

    std::optional<FaultyFilesystem> m_fs;
    QString m_before;
};

void TestSaveFaults::init()
{
    m_fs.emplace();
    if (!m_fs->whyNot().isEmpty())
        QSKIP(qPrintable(m_fs->whyNot()));
    m_before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_fs->mountPoint()));
}

void TestSaveFaults::cleanup()
{
    if (!m_before.isEmpty())
        QDir::setCurrent(m_before);
    m_before.clear();
    m_fs.reset();
}

QByteArray TestSaveFaults::tornFile(const QByteArray &entry, qint64 written)
{
    const QByteArray earlier = filler(pageSize() - written);
    const QString path = m_fs->backing(QString::fromLatin1(kSaveFile));
    const QByteArray mark = QByteArray::fromStdString(composeMark(earlier.size(), entry.toStdString(), pageSize()));
    if (!writeAll(path, earlier + entry.left(written)) || setMark(mark, QFile::encodeName(path).constData()) != 0)
        return {};
    return earlier;
}

std::future<ChildOutcome> TestSaveFaults::saveLater(const QByteArray &entry)
{
    return std::async(std::launch::async, [entry] { return saveInChild({}, entry.toStdString()); });
}

// The next save finds our torn entry and reads it back to check it; while
// it reads, a program that takes no lock appends a line. The line is not cut
// with the torn part: nothing is cut, and the message says what was left.
void TestSaveFaults::aTornEntryIsNotCutOverWhatAnotherProgramAdded()
{
    const QByteArray torn = entryOf(u"Proverbs 3:5\r\n\r\n" + std::u16string(300, u't'));
    const QByteArray earlier = tornFile(torn, 100);
    if (earlier.isEmpty())
        QSKIP("the backing filesystem keeps no user attributes");
    QVERIFY(m_fs->setFaults("read stall\n"));
    auto saved = saveLater(kOpeningEntry);
    QVERIFY2(m_fs->waitForStalledCall(5000), "the save never read the torn part back");
    QVERIFY(appendAsAnotherProgram(QString::fromLatin1(kSaveFile)));
    QVERIFY(m_fs->setFaults({}));
    const ChildOutcome outcome = saved.get();
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));

    const QByteArray expected = earlier + torn.left(100) + kAppended;
    QCOMPARE(readAll(m_fs->backing(QString::fromLatin1(kSaveFile))), expected);
    QVERIFY(!outcome.result.ok);
    const QString reason = QString::fromStdString(outcome.result.reason);
    QVERIFY2(reason.contains(QStringLiteral("another program wrote to the file")), qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("from byte %1 on").arg(earlier.size())), qPrintable(reason));
}

// Right before the cut the save looks at the file's size once more; held
// there, it has leased the file for writing: a program that opens the file
// without waiting is told that another holds it, one that waits appends once
// the cut is done, and its line stays.
void TestSaveFaults::aProgramThatOpensTheFileDuringTheCutWaitsForIt()
{
    const QByteArray torn = entryOf(u"Proverbs 3:5\r\n\r\n" + std::u16string(300, u't'));
    const QByteArray earlier = tornFile(torn, 100);
    if (earlier.isEmpty())
        QSKIP("the backing filesystem keeps no user attributes");
    QVERIFY(m_fs->setFaults("read stall\n"));
    auto saved = saveLater(kOpeningEntry);
    const pid_t saver = m_fs->waitForStalledCall(5000);
    QVERIFY2(saver > 0, "the save never read the torn part back");
    QVERIFY(m_fs->setFaults("getattr stall " + QByteArray::number(saver) + "\n"));
    QVERIFY2(m_fs->waitForStalledCall(5000) == saver, "the save never looked at the size before the cut");

    const int fd = ::open(kSaveFile, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    auto appended = std::async(std::launch::async, [] { return appendAsAnotherProgram(QString::fromLatin1(kSaveFile)); });
    const bool waited = appended.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    QVERIFY(m_fs->setFaults({}));
    const bool appendedOk = appended.get();
    const ChildOutcome outcome = saved.get();
    QCOMPARE(fd, -1);
    QCOMPARE(error, EWOULDBLOCK);
    QVERIFY2(waited, "a program that opened the file during the cut did not wait for it");
    QVERIFY(appendedOk);
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY2(outcome.result.ok, outcome.result.reason.c_str());
    const QByteArray bytes = readAll(m_fs->backing(QString::fromLatin1(kSaveFile)));
    QVERIFY2(bytes == earlier + kOpeningEntry + kAppended || bytes == earlier + kAppended + kOpeningEntry,
             bytes.right(300).constData());
}

// The entry is written, and while its sync waits a program on the file's
// server appends a line (through the mount, the kernel would hold it back
// until the sync ends); the sync fails. The entry stays, with the line after
// it, and the message says so.
void TestSaveFaults::aFailedSyncIsNotCutOverWhatAnotherProgramAdded()
{
    const QString backed = m_fs->backing(QString::fromLatin1(kSaveFile));
    QVERIFY(writeAll(backed, kEarlier));
    QVERIFY(m_fs->setFaults("fsync stall\n"));
    auto saved = saveLater(kOpeningEntry);
    QVERIFY2(m_fs->waitForStalledCall(5000), "the save never synced");
    QVERIFY(appendAsAnotherProgram(backed));
    QVERIFY(m_fs->setFaults("fsync eio\n"));
    const ChildOutcome outcome = saved.get();
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));

    QCOMPARE(readAll(backed), kEarlier + kOpeningEntry + kAppended);
    QVERIFY(!outcome.result.ok);
    const QString reason = QString::fromStdString(outcome.result.reason);
    QVERIFY2(reason.contains(QStringLiteral("Input/output error")), qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("another program wrote to the file")), qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("from byte %1 on").arg(kEarlier.size())), qPrintable(reason));
}

// The torn part cannot be read (the disk answers EIO): the mark stays for a
// later save that can, the file stays as it is, and the save is refused.
void TestSaveFaults::aTornEntryThatCannotBeReadKeepsItsMark()
{
    const QByteArray torn = entryOf(u"Proverbs 3:5\r\n\r\n" + std::u16string(300, u't'));
    const QByteArray earlier = tornFile(torn, 100);
    if (earlier.isEmpty())
        QSKIP("the backing filesystem keeps no user attributes");
    const QString backed = m_fs->backing(QString::fromLatin1(kSaveFile));
    const QByteArray mark = markOn(backed);
    QVERIFY(m_fs->setFaults("read eio\n"));
    const ChildOutcome outcome = saveInChild({}, kOpeningEntry.toStdString());
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY(!outcome.result.ok);
    const QString reason = QString::fromStdString(outcome.result.reason);
    QVERIFY2(reason.contains(QStringLiteral("cannot be read")) && reason.contains(QStringLiteral("Input/output error")),
             qPrintable(reason));
    QCOMPARE(readAll(backed), earlier + torn.left(100));
    QCOMPARE(markOn(backed), mark);

    // Readable again: the next save takes the torn part back and saves.
    QVERIFY(m_fs->setFaults({}));
    const ChildOutcome again = saveInChild({}, kOpeningEntry.toStdString());
    QVERIFY2(again.ranToEnd, qPrintable(again.how));
    QVERIFY2(again.result.ok, again.result.reason.c_str());
    QCOMPARE(readAll(backed), earlier + kOpeningEntry);
    QVERIFY(markOn(backed).isEmpty());
}

void TestSaveFaults::theSyncDecidesWhetherTheEntryIsSaved_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("reason");
    // A network filesystem's close reports a fault after the sync said the
    // bytes were safe: they are.
    QTest::newRow("close fails after the sync") << QByteArray("flush eio\n") << true << QString();
    QTest::newRow("the sync fails: taken back")
        << QByteArray("fsync eio\n") << false << QStringLiteral("Input/output error");
}

void TestSaveFaults::theSyncDecidesWhetherTheEntryIsSaved()
{
    QFETCH(QByteArray, faults);
    QFETCH(bool, saved);
    QFETCH(QString, reason);
    const QString backed = m_fs->backing(QString::fromLatin1(kSaveFile));
    QVERIFY(writeAll(backed, kEarlier));
    QVERIFY(m_fs->setFaults(faults));
    const ChildOutcome outcome = saveInChild({}, kOpeningEntry.toStdString());
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QCOMPARE(QString::fromStdString(outcome.result.reason), reason);
    QCOMPARE(outcome.result.ok, saved);
    QCOMPARE(readAll(backed), saved ? kEarlier + kOpeningEntry : kEarlier);
}

void TestSaveFaults::aStalledFilesystemIsGivenUpOnWithinTheBound_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<bool>("torn");
    QTest::newRow("the open") << QByteArray("open stall\n") << false;
    QTest::newRow("the mark's read") << QByteArray("getxattr stall\n") << false;
    QTest::newRow("the torn part's read") << QByteArray("read stall\n") << true;
}

// A server that stops answering while the save opens the file, reads its
// mark or reads back a torn part: the save gives up within its bound, says
// so, and writes nothing, even once the server answers again.
void TestSaveFaults::aStalledFilesystemIsGivenUpOnWithinTheBound()
{
    QFETCH(QByteArray, faults);
    QFETCH(bool, torn);
    const QString backed = m_fs->backing(QString::fromLatin1(kSaveFile));
    QByteArray before = kEarlier;
    if (torn) {
        const QByteArray entry = entryOf(u"Proverbs 3:5\r\n\r\n" + std::u16string(300, u't'));
        const QByteArray earlier = tornFile(entry, 100);
        if (earlier.isEmpty())
            QSKIP("the backing filesystem keeps no user attributes");
        before = earlier + entry.left(100);
    } else {
        QVERIFY(writeAll(backed, kEarlier));
    }
    const QByteArray mark = markOn(backed);
    QVERIFY(m_fs->setFaults(faults));
    QElapsedTimer t;
    t.start();
    // In this process, not a child: a process cannot end while one of its
    // calls waits on a filesystem that does not answer, and the call the
    // save gave up on stays behind until the server answers.
    auto saved = std::async(std::launch::async, [] { return SavedPassagesFile().append(kOpeningEntry.toStdString()); });
    const bool answered = saved.wait_for(std::chrono::milliseconds(kSaveWaitLimit.count() + 2000))
                          == std::future_status::ready;
    const qint64 ms = t.elapsed();
    QVERIFY(m_fs->setFaults({})); // the server answers again
    const SaveResult result = saved.get();
    QVERIFY2(answered, "the save waited for the stalled filesystem past its bound");
    qInfo("gave up after %lld ms", static_cast<long long>(ms));
    QVERIFY(!result.ok);
    QCOMPARE(QString::fromStdString(result.reason), QStringLiteral("the file's filesystem did not answer for 2 seconds"));
    QThread::msleep(200); // what the stalled call does once it is answered
    QCOMPARE(readAll(backed), before);
    QCOMPARE(markOn(backed), mark);
}

// What no program can bound: a write that the kernel has handed to the
// filesystem is waited for, however long it takes, and then the entry is
// saved whole.
void TestSaveFaults::aSlowWriteIsWaitedFor()
{
    const QString backed = m_fs->backing(QString::fromLatin1(kSaveFile));
    QVERIFY(writeAll(backed, kEarlier));
    QVERIFY(m_fs->setFaults("write delay 2500\n"));
    QElapsedTimer t;
    t.start();
    const ChildOutcome outcome = saveInChild({}, kOpeningEntry.toStdString());
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY2(outcome.result.ok, outcome.result.reason.c_str());
    QVERIFY(t.elapsed() >= 2500);
    QCOMPARE(readAll(backed), kEarlier + kOpeningEntry);
}

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
