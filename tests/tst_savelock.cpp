// The lock on the saved-passages file: another program's lock of either kind
// is waited for within a bound, a signal ends the wait, and a file replaced
// or removed during the wait does not take the entry with it.
#include "savefile/entrybytes.h"
#include "savefile/savedpassagesfile.h"
#include "support/savefiletest.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sapienta;
using namespace sapienta::test;

namespace {

enum class Change { ReplacedByRename, Removed, ReplacedByLink };

// Another process that holds a read lease on Sapienta.txt, as a file-sharing
// server takes one to cache the file, and is told by SIGIO when a program
// opens it to write. It gives the lease back `afterMs` after that, or never.
class LeaseHolder {
public:
    explicit LeaseHolder(std::optional<int> afterMs)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            static volatile sig_atomic_t broken = 0;
            struct sigaction told {};
            told.sa_handler = [](int) { broken = 1; };
            sigemptyset(&told.sa_mask);
            ::sigaction(SIGIO, &told, nullptr);
            // Held back until sigsuspend: a break notice that came between
            // the look at `broken` and a pause() would be waited for forever.
            sigset_t notice, others;
            sigemptyset(&notice);
            sigaddset(&notice, SIGIO);
            ::sigprocmask(SIG_BLOCK, &notice, &others);
            const int fd = ::open("Sapienta.txt", O_RDONLY | O_CLOEXEC);
            const char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
            (void)::write(ready[1], &answer, 1);
            while (!broken)
                ::sigsuspend(&others);
            if (afterMs) {
                ::usleep(useconds_t(*afterMs) * 1000);
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
            }
            for (;;)
                ::pause(); // until the test ends it
        }
        ::close(ready[1]);
        char answer = 'n';
        while (m_pid > 0 && ::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        m_holding = answer == 'y';
    }
    ~LeaseHolder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    LeaseHolder(const LeaseHolder &) = delete;
    LeaseHolder &operator=(const LeaseHolder &) = delete;
    bool holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

} // namespace

class TestSaveLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aLockHeldByAnotherProgramIsWaitedForBriefly_data();
    void aLockHeldByAnotherProgramIsWaitedForBriefly();
    void aSignalWhileWaitingForTheLockEndsTheWait();
    void aFileReplacedDuringTheWaitIsNotWrittenTo_data();
    void aFileReplacedDuringTheWaitIsNotWrittenTo();
    void aLeaseIsWaitedForWithinTheBound_data();
    void aLeaseIsWaitedForWithinTheBound();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestSaveLock::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestSaveLock::cleanup()
{
    m_folder.reset();
}

// Another program holds a lock on the file: the save gives up after a short,
// bounded wait, writes nothing, and the next save once it is free appends one
// entry. Programs and scripts lock with flock, with fcntl or lockf (POSIX
// locks, on all of the file or on part of it): each kind keeps the save out.
void TestSaveLock::aLockHeldByAnotherProgramIsWaitedForBriefly_data()
{
    QTest::addColumn<LockKind>("kind");
    QTest::newRow("flock (flock(1), other instances)") << LockKind::Flock;
    QTest::newRow("fcntl on the whole file") << LockKind::Fcntl;
    QTest::newRow("lockf") << LockKind::Lockf;
    QTest::newRow("fcntl on the first byte only") << LockKind::FcntlOnFirstByte;
}

void TestSaveLock::aLockHeldByAnotherProgramIsWaitedForBriefly()
{
    QFETCH(LockKind, kind);
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    std::optional<LockHolder> holder(std::in_place, kind);
    QVERIFY2(holder->holding(), "the other process could not take its lock");
    const QByteArray entry = entryOf(kOpeningText);
    QElapsedTimer t;
    t.start();
    const SaveResult busy = SavedPassagesFile().append(entry.toStdString());
    const qint64 ms = t.elapsed();
    QVERIFY2(!busy.ok, "the save wrote while another program held the file's lock");
    QCOMPARE(QString::fromStdString(busy.reason), QStringLiteral("another program is using the file"));
    QVERIFY2(ms >= kSaveWaitLimit.count() - 50 && ms < kSaveWaitLimit.count() + 1000,
             qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
    QCOMPARE(readAll(), kEarlier);
    qInfo("a held lock was given up on after %lld ms", static_cast<long long>(ms));

    holder.reset();
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll(), kEarlier + entry);
}

// Asked to end while it waits for the lock, the save stops waiting at once,
// writes nothing, and the program ends by the signal.
void TestSaveLock::aSignalWhileWaitingForTheLockEndsTheWait()
{
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    const int holder = ::open("Sapienta.txt", O_RDONLY);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        ::signal(SIGTERM, SIG_DFL);
        SavedPassagesFile().append(encodeSavedEntry(kOpeningText));
        ::_exit(0);
    }
    const bool queued = waitUntilFlockQueued(pid, 1500);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QElapsedTimer t;
    t.start();
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    const qint64 ms = t.elapsed();
    ::close(holder);
    QVERIFY2(queued, "the save was never seen waiting for the lock");
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, qPrintable(QStringLiteral("status %1").arg(status)));
    QVERIFY2(ms < 500, qPrintable(QStringLiteral("the wait went on for %1 ms after the signal").arg(ms)));
    QCOMPARE(readAll(), kEarlier);
}

// `flock Sapienta.txt sleep 1 &`, S, and within the second the file is
// replaced (mv new Sapienta.txt) or removed: the save that then gets the lock
// holds a file that no longer has the name. Its entry must go where the name
// leads now, or into a new file of that name, never into the one nobody can
// reach.
void TestSaveLock::aFileReplacedDuringTheWaitIsNotWrittenTo_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("before"); // what Sapienta.txt holds before the save, after the change
    QTest::newRow("replaced by mv") << Change::ReplacedByRename << QByteArray("the new file's own note\r\n");
    QTest::newRow("removed") << Change::Removed << QByteArray();
    QTest::newRow("replaced by a link to another file")
        << Change::ReplacedByLink << QByteArray("the linked file's own note\r\n");
}

void TestSaveLock::aFileReplacedDuringTheWaitIsNotWrittenTo()
{
    QFETCH(Change, change);
    QFETCH(QByteArray, before);
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    // What `flock Sapienta.txt sleep 1` holds; it also keeps the old file to read.
    const int holder = ::open("Sapienta.txt", O_RDONLY);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);

    const QByteArray entry = entryOf(kOpeningText);
    SaveResult r;
    std::thread save([&r, &entry] { r = SavedPassagesFile().append(entry.toStdString()); });
    const bool queued = waitUntilFlockQueued(::getpid(), 1500);
    // No QVERIFY until the save has come back: it must not outlive the test.
    bool changed = false;
    switch (change) {
    case Change::ReplacedByRename:
        changed = writeAll("new.txt", before) && std::rename("new.txt", "Sapienta.txt") == 0;
        break;
    case Change::Removed:
        changed = ::unlink("Sapienta.txt") == 0;
        break;
    case Change::ReplacedByLink:
        changed = writeAll("other.txt", before) && ::symlink("other.txt", "new-link") == 0
                  && std::rename("new-link", "Sapienta.txt") == 0;
        break;
    }
    ::flock(holder, LOCK_UN);
    save.join();
    QByteArray old(kEarlier.size() + entry.size() + 1, '\0');
    const ssize_t oldSize = ::pread(holder, old.data(), std::size_t(old.size()), 0);
    ::close(holder);

    QVERIFY(changed);
    QVERIFY2(queued, "the save was never seen waiting for the lock");
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll(), before + entry);
    QCOMPARE(old.left(oldSize), kEarlier); // the file that lost its name got nothing
}

void TestSaveLock::aLeaseIsWaitedForWithinTheBound_data()
{
    QTest::addColumn<std::optional<int>>("givenBackAfterMs");
    QTest::newRow("given back after 300 ms: saved") << std::optional<int>(300);
    QTest::newRow("never given back: refused at the bound") << std::optional<int>();
}

// Opening a leased file to write asks the holder to give the lease back; the
// save waits for it as for a lock, and names the true reason if it does not
// come.
void TestSaveLock::aLeaseIsWaitedForWithinTheBound()
{
    QFETCH(std::optional<int>, givenBackAfterMs);
    QVERIFY(writeAll(QStringLiteral("Sapienta.txt"), kEarlier));
    const LeaseHolder lease(givenBackAfterMs);
    if (!lease.holding())
        QSKIP("this filesystem takes no leases");
    const QByteArray entry = entryOf(kOpeningText);
    QElapsedTimer t;
    t.start();
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    const qint64 ms = t.elapsed();
    qInfo("the save came back after %lld ms", static_cast<long long>(ms));
    if (givenBackAfterMs) {
        QVERIFY2(r.ok, r.reason.c_str());
        QVERIFY(ms >= *givenBackAfterMs - 50 && ms < kSaveWaitLimit.count());
        QCOMPARE(readAll(), kEarlier + entry);
    } else {
        QVERIFY(!r.ok);
        QCOMPARE(QString::fromStdString(r.reason), QStringLiteral("another program holds the file"));
        QVERIFY(ms >= kSaveWaitLimit.count() - 50 && ms < kSaveWaitLimit.count() + 1000);
        QCOMPARE(readAll(), kEarlier);
    }
}

QTEST_GUILESS_MAIN(TestSaveLock)
#include "tst_savelock.moc"
