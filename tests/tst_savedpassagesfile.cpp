// The saved-quotes file: the bytes of an entry, appending, the faults a save
// must survive, and two programs saving into the same file at once.
#include "savefile/savedpassagesfile.h"
#include "savefile/sha256.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace sapienta;

Q_DECLARE_METATYPE(std::u16string)

namespace {

constexpr char16_t kOpeningText[] =
    u"Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the "
    u"knowledge of the holy is understanding.";
const QByteArray kOpeningEntry =
    "\r\nProverbs\xA0"
    "9:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the knowledge of the "
    "holy is understanding.\r\n\r\n";
constexpr char16_t kSpaceCitedText[] =
    u"Proverbs 31:10,30,31\r\n\r\nWho can find a virtuous woman? for her price is far above "
    u"rubies.";
const QByteArray kSpaceCitedEntry =
    "\r\nProverbs 31:10,30,31\r\n\r\nWho can find a virtuous woman? for her price is far above "
    "rubies.\r\n\r\n";
const QByteArray kEmptyEntry = "\r\n\r\n\r\n";

// Bytes written into the file before a fault, by the program or anyone else;
// a failed save must leave them exactly so.
const QByteArray kEarlier = kOpeningEntry + "a note of the user's own, no line end \x01\xFF";

constexpr uid_t kNobody = 65534;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::string currentFolder()
{
    return QDir::current().canonicalPath().toStdString();
}

// What a child process is to do before it saves.
struct ChildSetup {
    bool unprivileged = false;           // drop root, which ignores directory permissions
    std::optional<rlim_t> fileSizeLimit; // RLIMIT_FSIZE in bytes
};

struct ChildOutcome {
    bool ranToEnd = false; // exited normally with status 0
    QString how;           // when not: what happened instead
    SaveResult result;
};

bool writeFull(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void sendText(int fd, const std::string &s)
{
    const auto size = static_cast<std::uint32_t>(s.size());
    writeFull(fd, &size, sizeof size);
    writeFull(fd, s.data(), s.size());
}

bool takeText(const QByteArray &bytes, qsizetype &pos, std::string &out)
{
    std::uint32_t size = 0;
    if (pos + static_cast<qsizetype>(sizeof size) > bytes.size())
        return false;
    std::memcpy(&size, bytes.constData() + pos, sizeof size);
    pos += static_cast<qsizetype>(sizeof size);
    if (pos + static_cast<qsizetype>(size) > bytes.size())
        return false;
    out.assign(bytes.constData() + pos, size);
    pos += size;
    return true;
}

// Runs one save of entry into "Sapienta.txt" of the working directory in a
// child process, so it can run as another user or under a limit, and so a
// save that kills its process shows as that rather than taking the test along.
ChildOutcome saveInChild(const ChildSetup &setup, std::string_view entry)
{
    ChildOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.how = QStringLiteral("pipe: %1").arg(std::strerror(errno));
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        outcome.how = QStringLiteral("fork: %1").arg(std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (setup.unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
        }
        if (setup.fileSizeLimit) {
            const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(4);
        }
        // The default SIGXFSZ action is left as it is: the save must cope with it.
        const SaveResult r = SavedPassagesFile().append(entry);
        const char ok = r.ok ? 1 : 0;
        writeFull(fds[1], &ok, 1);
        sendText(fds[1], r.file);
        sendText(fds[1], r.folder);
        sendText(fds[1], r.reason);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray reply;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        outcome.how = QStringLiteral("the saving process was killed by signal %1 (%2)")
                          .arg(WTERMSIG(status))
                          .arg(::strsignal(WTERMSIG(status)));
        return outcome;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.how = WEXITSTATUS(status) == 3
                          ? QStringLiteral("could not become uid %1").arg(kNobody)
                          : QStringLiteral("the saving process exited with %1").arg(WEXITSTATUS(status));
        return outcome;
    }
    qsizetype pos = 1;
    if (reply.isEmpty() || !takeText(reply, pos, outcome.result.file)
        || !takeText(reply, pos, outcome.result.folder) || !takeText(reply, pos, outcome.result.reason)) {
        outcome.how = QStringLiteral("the saving process sent no whole result");
        return outcome;
    }
    outcome.result.ok = reply[0] == 1;
    outcome.ranToEnd = true;
    return outcome;
}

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
    return 1 + static_cast<int>((static_cast<long>(i) * 7919 + writer * 104729L) % 6000);
}

std::string concurrentEntry(int writer, int i)
{
    std::u16string text = u"W";
    for (const char c : std::to_string(writer) + " " + std::to_string(i) + " ")
        text += static_cast<char16_t>(c);
    text.append(static_cast<std::size_t>(fillLength(writer, i)), u'x');
    return encodeSavedEntry(text);
}

constexpr const char *kMarkName = "user.sapienta.pending";

// A pending mark as a save writes it: where its entry begins, the entry's
// length, and for each page boundary inside the entry the bytes before it and
// the first 128 bits of their SHA-256.
qint64 pageSize()
{
    return ::sysconf(_SC_PAGESIZE);
}

QByteArray tearPoint(const QByteArray &entry, qint64 part)
{
    return ' ' + QByteArray::number(part) + ':'
           + QCryptographicHash::hash(entry.left(part), QCryptographicHash::Sha256).left(16).toHex();
}

QByteArray pendingMark(qint64 start, const QByteArray &entry)
{
    QByteArray mark = QByteArray::number(start) + ' ' + QByteArray::number(entry.size());
    for (qint64 boundary = (start / pageSize() + 1) * pageSize(); boundary < start + entry.size(); boundary += pageSize())
        mark += tearPoint(entry, boundary - start);
    return mark;
}

// Bytes that fill the file up to `size`: a note of the user's, repeated.
QByteArray filler(qint64 size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "a note of the user's own, no line end \x01\xFF";
    return bytes.left(size);
}

// 0 when set, else errno.
int setMark(const QByteArray &value)
{
    return ::setxattr("Sapienta.txt", kMarkName, value.constData(), std::size_t(value.size()), 0) == 0 ? 0 : errno;
}

bool hasMark(const char *path = "Sapienta.txt")
{
    return ::getxattr(path, kMarkName, nullptr, 0) >= 0;
}

// Makes a file of the kind named; the reader of a pipe is returned in *reader.
enum class Thing { PipeNobodyReads, PipeRead, PipeReadButFull, Socket, NullDevice };

// Runs one save in a child process that first gives `signal` the disposition
// named and then, while the save holds its entry marked on the file, has the
// signal sent to it: to the process, or to a second thread of it.
enum class SignalTo { Process, OtherThread, IgnoredBefore };

struct SignalledSave {
    bool markSeen = false; // the hold ran with the mark on the file
    bool returned = false; // append() came back in the child
    int status = 0;        // waitpid's
};

// Whether `signal` waits in this thread's or the process's pending set.
bool processHasPending(int signal)
{
    sigset_t pending;
    return ::sigpending(&pending) == 0 && ::sigismember(&pending, signal);
}

// Whether `signal` waits in the pending set of thread `tid` of this process.
bool threadHasPending(pid_t tid, int signal)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signal - 1)) & 1u;
        }
    }
    return false;
}

SignalledSave saveWithSignalInside(int signal, SignalTo to, std::string_view entry)
{
    SignalledSave out;
    int fds[2];
    if (::pipe(fds) != 0)
        return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Whatever the test runner was given (background jobs ignore SIGINT).
        ::signal(signal, to == SignalTo::IgnoredBefore ? SIG_IGN : SIG_DFL);
        int wake[2];
        if (::pipe(wake) != 0)
            ::_exit(5);
        std::atomic<pid_t> otherTid{0};
        std::thread other([fd = wake[0], &otherTid] {
            otherTid.store(::gettid());
            char c;
            while (::read(fd, &c, 1) < 0 && errno == EINTR) {
            }
        });
        const pthread_t otherThread = other.native_handle();
        while (otherTid.load() == 0)
            std::this_thread::yield();
        SavedPassagesFile file;
        file.setHoldWhileMarked([&] {
            const char seen = hasMark() ? 'm' : '-';
            writeFull(fds[1], &seen, 1);
            if (to == SignalTo::OtherThread)
                ::pthread_kill(otherThread, signal);
            else
                ::kill(::getpid(), signal);
            // Until the signal has been taken by whichever thread it went to:
            // sigpending() sees this thread's and the process's, the other
            // thread's own is in its status under /proc.
            for (int i = 0; i < 2000; ++i) {
                const bool taken = to == SignalTo::OtherThread
                                       ? !threadHasPending(otherTid.load(), signal)
                                       : !processHasPending(signal);
                if (taken)
                    break;
                ::usleep(1000);
            }
        });
        const SaveResult r = file.append(entry);
        const char returned = r.ok ? 'r' : 'f';
        writeFull(fds[1], &returned, 1);
        writeFull(wake[1], "x", 1);
        other.join();
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return out;
    }
    char buf[2] = {};
    std::size_t got = 0;
    while (got < 2) {
        const ssize_t n = ::read(fds[0], buf + got, 2 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fds[0]);
    out.markSeen = got >= 1 && buf[0] == 'm';
    out.returned = got >= 2 && buf[1] == 'r';
    while (::waitpid(pid, &out.status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// Removes a tree too deep for paths: one level at a time, by relative names.
void removeDeepTree(const QByteArray &top, const QByteArray &name, int depth)
{
    if (::chdir(top.constData()) != 0)
        return;
    for (int i = 0; i < depth; ++i)
        if (::chdir(name.constData()) != 0)
            break;
    for (int i = 0; i < depth; ++i) {
        if (::chdir("..") != 0)
            return;
        ::unlink((name + "/Sapienta.txt").constData());
        ::rmdir(name.constData());
    }
}

} // namespace

class TestSavedQuotesFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryBytes_data();
    void entryBytes();
    void firstSaveCreatesAndLaterSavesAppend();
    void appendsAfterBytesItDidNotWrite();
    void folderIsAbsolute_data();
    void folderIsAbsolute();
    void faultLeavesTheFileAsItWas_data();
    void faultLeavesTheFileAsItWas();
    void twoProgramsSavingAtOnceNeverInterleave();
    void aTornEntryOfOurOwnIsCutBackExactly_data();
    void aTornEntryOfOurOwnIsCutBackExactly();
    void aMarkThatDoesNotDescribeTheTailCutsNothing_data();
    void aMarkThatDoesNotDescribeTheTailCutsNothing();
    void theMarkNamesEveryPageBoundary_data();
    void theMarkNamesEveryPageBoundary();
    void sha256MatchesKnownDigests_data();
    void sha256MatchesKnownDigests();
    void aSignalInsideASaveTakesEffectAfterIt_data();
    void aSignalInsideASaveTakesEffectAfterIt();
    void whatWouldMakeASaveWaitIsRefusedAtOnce_data();
    void whatWouldMakeASaveWaitIsRefusedAtOnce();
    void aLockHeldByAnotherProgramIsWaitedForBriefly();
    void aSignalWhileWaitingForTheLockEndsTheWait();
    void aLinkInASharedFolder_data();
    void aLinkInASharedFolder();
    void theFolderNamedIsTrue_data();
    void theFolderNamedIsTrue();

private:
    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSavedQuotesFile::initTestCase()
{
    m_startDir = QDir::currentPath();
}

// Each test saves into "Sapienta.txt" of its own fresh working directory,
// as the program does.
void TestSavedQuotesFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestSavedQuotesFile::cleanup()
{
    QDir::setCurrent(m_startDir);
    // Give back what a fault case took away, so the directory can go.
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
    // Only a regular file: chmod follows a symlink, and one points at /dev/full.
    const QByteArray file = QFile::encodeName(m_dir->filePath("Sapienta.txt"));
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(file.constData(), 0600);
    m_dir.reset();
}

void TestSavedQuotesFile::entryBytes_data()
{
    QTest::addColumn<std::u16string>("label");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("opening entry, no-break space as A0") << std::u16string(kOpeningText) << kOpeningEntry;
    QTest::newRow("citation with an ordinary space") << std::u16string(kSpaceCitedText) << kSpaceCitedEntry;
    QTest::newRow("empty label: three CR LF") << std::u16string() << kEmptyEntry;
    QTest::newRow("lone no-break space") << std::u16string(u"\u00A0") << QByteArray("\r\n\xA0\r\n\r\n");
    QTest::newRow("Latin-1 letters keep their byte")
        << std::u16string(u"\u00E9\u00FF\u00C0") << QByteArray("\r\n\xE9\xFF\xC0\r\n\r\n");
    QTest::newRow("1252's own characters above FF")
        << std::u16string(u"\u20AC\u2019\u201C\u2014\u2122\u0178")
        << QByteArray("\r\n\x80\x92\x93\x97\x99\x9F\r\n\r\n");
    QTest::newRow("outside 1252: one ? each")
        << std::u16string(u"a\u4E2Db\u0101c") << QByteArray("\r\na?b?c\r\n\r\n");
    QTest::newRow("C1 controls and 1252's holes are not bytes 80..9F")
        << std::u16string(u"\u0080\u0081\u009F") << QByteArray("\r\n???\r\n\r\n");
    QTest::newRow("beyond U+FFFF: one ? for the one character")
        << std::u16string(u"x\U0001F600y") << QByteArray("\r\nx?y\r\n\r\n");
    QTest::newRow("unpaired surrogates")
        << std::u16string(u"\xD800" u"a" u"\xDC00") << QByteArray("\r\n?a?\r\n\r\n");
}

void TestSavedQuotesFile::entryBytes()
{
    QFETCH(std::u16string, label);
    QFETCH(QByteArray, bytes);
    const std::string got = encodeSavedEntry(label);
    QCOMPARE(QByteArray::fromStdString(got), bytes);
}

void TestSavedQuotesFile::firstSaveCreatesAndLaterSavesAppend()
{
    QVERIFY(!QFileInfo::exists("Sapienta.txt"));
    SavedPassagesFile file;
    QByteArray expected;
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
    QVERIFY(readAll("Sapienta.txt").startsWith("\r\nProverbs\xA0"));
}

void TestSavedQuotesFile::appendsAfterBytesItDidNotWrite()
{
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    const SaveResult r = SavedPassagesFile().append(encodeSavedEntry(kSpaceCitedText));
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), kEarlier + kSpaceCitedEntry);
}

void TestSavedQuotesFile::folderIsAbsolute_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder"); // relative to the working directory unless absolute

    QTest::newRow("the program's name, no directory") << "Sapienta.txt" << "";
    QTest::newRow("./ name") << "./Sapienta.txt" << "";
    QTest::newRow("sub-directory") << "sub/Sapienta.txt" << "sub";
    QTest::newRow("absolute") << "@/sub/Sapienta.txt" << "@/sub";
}

// The message names the folder; a relative one would say nothing to the user.
void TestSavedQuotesFile::folderIsAbsolute()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkdir("sub"));
    const QString here = QDir::current().canonicalPath();
    path.replace('@', here);
    folder.replace('@', here);
    const QString want = QDir::isAbsolutePath(folder) ? folder
                         : folder.isEmpty()           ? here
                                                      : here + '/' + folder;
    const SaveResult r = SavedPassagesFile(path.toStdString()).append(kEmptyEntry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(QString::fromStdString(r.folder), want);
    QCOMPARE(QString::fromStdString(r.file), path);
}

void TestSavedQuotesFile::faultLeavesTheFileAsItWas_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("error");

    QTest::newRow("read-only directory, no file yet") << Fault::ReadOnlyDirectory << EACCES;
    QTest::newRow("read-only directory and file") << Fault::ReadOnlyDirectoryAndFile << EACCES;
    QTest::newRow("a directory named Sapienta.txt") << Fault::DirectoryInTheWay << EISDIR;
    QTest::newRow("full disk (/dev/full)") << Fault::FullDisk << ENOSPC;
    // The kernel writes up to the limit, then refuses: a torn entry to take back.
    QTest::newRow("file-size limit in the middle of the entry") << Fault::SizeLimitMidEntry << EFBIG;
}

void TestSavedQuotesFile::faultLeavesTheFileAsItWas()
{
    QFETCH(Fault, fault);
    QFETCH(int, error);

    const QByteArray here = QFile::encodeName(QDir::currentPath());
    ChildSetup setup;
    switch (fault) {
    case Fault::ReadOnlyDirectory:
        setup.unprivileged = true;
        QCOMPARE(::chmod(here.constData(), 0555), 0);
        break;
    case Fault::ReadOnlyDirectoryAndFile:
        setup.unprivileged = true;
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
        setup.fileSizeLimit = static_cast<rlim_t>(kEarlier.size() + 9);
        break;
    }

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
        QVERIFY(info.isSymLink());
        QCOMPARE(info.symLinkTarget(), QStringLiteral("/dev/full"));
        break;
    }
}

void TestSavedQuotesFile::twoProgramsSavingAtOnceNeverInterleave()
{
    constexpr int kWriters = 2;
    constexpr int kEntries = 2000;

    // Both start together on a signal, so their saves overlap.
    int gate[2];
    QCOMPARE(::pipe(gate), 0);
    pid_t pids[kWriters];
    for (int w = 1; w <= kWriters; ++w) {
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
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
    QCOMPARE(all.size(), expectedSize);

    static const QRegularExpression shape(QStringLiteral("^W(\\d) (\\d+) (x+)$"));
    int next[kWriters + 1] = {};
    qsizetype pos = 0;
    int count = 0;
    while (pos < all.size()) {
        QVERIFY2(all.mid(pos, 2) == "\r\n",
                 qPrintable(QStringLiteral("entry %1 does not open with CR LF").arg(count)));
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

// A save that a SIGKILL stopped between two pages of its write leaves part of
// its entry, ending at a page boundary, and its pending mark; the next save
// must take exactly that part back, whatever came before it.
void TestSavedQuotesFile::aTornEntryOfOurOwnIsCutBackExactly_data()
{
    QTest::addColumn<qint64>("before");   // size of the file before the interrupted save
    QTest::addColumn<int>("entryLength"); // 0: the opening entry; else a long entry of this many bytes
    QTest::addColumn<qint64>("written");  // bytes of the entry that reached the file
    QTest::addColumn<bool>("marked");     // its pending mark is on the file
    QTest::addColumn<bool>("kept");       // the part stays
    const qint64 page = pageSize();
    const qint64 b = qint64(encodeSavedEntry(kOpeningText).size());
    QTest::newRow("torn at a page: cut back") << page - 51 << 0 << qint64(51) << true << false;
    QTest::newRow("one byte before the page: cut back") << page - 1 << 0 << qint64(1) << true << false;
    QTest::newRow("all but the last byte: cut back") << page - (b - 1) << 0 << b - 1 << true << false;
    QTest::newRow("the file's first entry, torn at a page: cut to empty") << qint64(0) << 9000 << page << true << false;
    QTest::newRow("a long entry torn at its second page: cut back")
        << qint64(100) << 9000 << 2 * page - 100 << true << false;
    // The kernel stops between pages only; bytes ending elsewhere are no tear of ours.
    QTest::newRow("a part not ending at a page: not proven ours, kept") << page - 51 << 0 << qint64(50) << true << true;
    QTest::newRow("whole, killed before the mark went: kept") << page - 51 << 0 << b << true << true;
    QTest::newRow("killed before writing: nothing to cut") << page - 51 << 0 << qint64(0) << true << false;
    QTest::newRow("no mark: bytes not ours are left alone") << page - 51 << 0 << qint64(51) << false << true;
}

void TestSavedQuotesFile::aTornEntryOfOurOwnIsCutBackExactly()
{
    QFETCH(qint64, before);
    QFETCH(int, entryLength);
    QFETCH(qint64, written);
    QFETCH(bool, marked);
    QFETCH(bool, kept);
    const QByteArray earlier = filler(before);
    const QByteArray entryB = QByteArray::fromStdString(
        entryLength == 0 ? encodeSavedEntry(kOpeningText)
                         : encodeSavedEntry(std::u16string(std::size_t(entryLength - 6), u'x')));
    QVERIFY(writeAll("Sapienta.txt", earlier + entryB.left(written)));
    if (marked && setMark(pendingMark(before, entryB)) != 0)
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    const QByteArray entryC = QByteArray::fromStdString(encodeSavedEntry(kSpaceCitedText));
    const SaveResult r = SavedPassagesFile().append(entryC.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), earlier + (kept ? entryB.left(written) : QByteArray()) + entryC);
    QVERIFY2(!hasMark(), "the mark outlived the save");
}

// The mark is only a claim. Unless the file ends at a page boundary the mark
// names and the bytes past its start have the digest it gives for them, the
// save drops it and cuts nothing: every earlier byte stays and one entry is
// appended.
void TestSavedQuotesFile::aMarkThatDoesNotDescribeTheTailCutsNothing_data()
{
    QTest::addColumn<QByteArray>("file"); // what the file holds when the save comes
    QTest::addColumn<QByteArray>("mark");

    const QByteArray b = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    const QByteArray c = QByteArray::fromStdString(encodeSavedEntry(kSpaceCitedText));
    const qint64 start = pageSize() - 51;
    const QByteArray earlier = filler(start);
    // A true tear of B at a page: only the mark is wrong in each row that uses it.
    const QByteArray torn = earlier + b.left(51);
    const QByteArray n = QByteArray::number(start);
    const QByteArray len = QByteArray::number(b.size());
    const QByteArray tear = tearPoint(b, 51); // " 51:<digest>"
    const QByteArray genuine = pendingMark(start, b);
    QVERIFY(genuine == n + ' ' + len + tear);
    QByteArray tenEntries;
    for (int i = 0; i < 10; ++i)
        tenEntries += i % 2 ? b : c;

    QTest::newRow("planted by hand: 0 99999") << tenEntries << QByteArray("0 99999");
    QTest::newRow("the older two-size form") << torn << (n + ' ' + QByteArray::number(start + b.size()));
    QTest::newRow("the sizes alone, no tear point") << torn << (n + ' ' + len);
    QTest::newRow("garbage") << torn << QByteArray("\x01\xFFgarbage\n");
    QTest::newRow("empty") << torn << QByteArray();
    QTest::newRow("plus sign") << torn << ('+' + n + ' ' + len + tear);
    QTest::newRow("leading zero") << torn << ('0' + n + ' ' + len + tear);
    QTest::newRow("blank before") << torn << (' ' + n + ' ' + len + tear);
    QTest::newRow("blank after") << torn << (genuine + ' ');
    QTest::newRow("two blanks") << torn << (n + "  " + len + tear);
    QTest::newRow("tab") << torn << (n + '\t' + len + tear);
    QTest::newRow("line end after it") << torn << (genuine + '\n');
    QTest::newRow("hexadecimal start") << torn << ("0x" + QByteArray::number(start, 16) + ' ' + len + tear);
    QTest::newRow("negative start") << torn << ("-1 " + len + tear);
    QTest::newRow("start past what off_t holds") << torn << ("99999999999999999999 " + len + tear);
    QTest::newRow("zero length") << torn << (n + " 0" + tear);
    QTest::newRow("tear point past the length") << torn << (n + " 50" + tear);
    QTest::newRow("digest in capitals") << torn << (n + ' ' + len + tear.toUpper());
    QTest::newRow("digest one digit short") << torn << (n + ' ' + len + tear.chopped(1));
    QTest::newRow("digest of another entry") << torn << (n + ' ' + len + tearPoint(c, 51));
    QTest::newRow("start one byte early: a byte not ours") << torn << pendingMark(start - 1, b);
    QTest::newRow("start one byte late") << torn << pendingMark(start + 1, b);
    QTest::newRow("start past the end") << torn << pendingMark(torn.size() + 10, b);
    QTest::newRow("one changed byte in the tail") << (earlier + b.left(50) + 'x') << genuine;
    // Left by an interrupted save that wrote nothing; the user then appended a note.
    QTest::newRow("a stale mark, then a note appended by hand") << (earlier + "note\n") << genuine;
    QTest::newRow("a stale mark, then a note the length of the tear")
        << (earlier + filler(51)) << genuine;
    QTest::newRow("a stale mark of a whole entry, then a note") << (earlier + b + "note\n") << genuine;
    // cp backup.txt Sapienta.txt writes into the old file, whose mark stays.
    QTest::newRow("a backup restored over the file, shorter than the mark's start") << kOpeningEntry.left(5) << genuine;
    QTest::newRow("a backup restored over the file, longer") << (earlier + tenEntries) << genuine;
}

void TestSavedQuotesFile::aMarkThatDoesNotDescribeTheTailCutsNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, mark);
    QVERIFY(writeAll("Sapienta.txt", file));
    if (setMark(mark) == ENOTSUP)
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QVERIFY(hasMark());
    const QByteArray c = QByteArray::fromStdString(encodeSavedEntry(kSpaceCitedText));
    const SaveResult r = SavedPassagesFile().append(c.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), file + c);
    QVERIFY2(!hasMark(), "the untrusted mark was kept");
}

// The mark a save writes, as another program reads it while the save holds:
// the sizes, and a tear point with its digest at each page inside the entry.
void TestSavedQuotesFile::theMarkNamesEveryPageBoundary_data()
{
    QTest::addColumn<qint64>("before");
    QTest::addColumn<int>("entryLength");
    const qint64 page = pageSize();
    QTest::newRow("within one page: no tear point") << qint64(100) << 300;
    QTest::newRow("ending at a page: none") << page - 300 << 300;
    QTest::newRow("starting at a page: none") << page << 300;
    QTest::newRow("across one page boundary") << page - 7 << 300;
    QTest::newRow("across three") << qint64(1) << int(3 * page + 10);
}

void TestSavedQuotesFile::theMarkNamesEveryPageBoundary()
{
    QFETCH(qint64, before);
    QFETCH(int, entryLength);
    QVERIFY(writeAll("Sapienta.txt", filler(before)));
    if (setMark("probe") == ENOTSUP)
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QCOMPARE(::removexattr("Sapienta.txt", kMarkName), 0);
    const QByteArray entry = QByteArray::fromStdString(encodeSavedEntry(std::u16string(std::size_t(entryLength - 6), u'y')));
    QByteArray seen;
    SavedPassagesFile file;
    file.setHoldWhileMarked([&] {
        const ssize_t size = ::getxattr("Sapienta.txt", kMarkName, nullptr, 0);
        seen.resize(size > 0 ? size : 0);
        if (size > 0)
            ::getxattr("Sapienta.txt", kMarkName, seen.data(), std::size_t(size));
    });
    const SaveResult r = file.append(entry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(seen, pendingMark(before, entry));
    QCOMPARE(readAll("Sapienta.txt"), filler(before) + entry);
    QVERIFY(!hasMark());
}

// The mark's digest: FIPS 180-4's examples, and lengths about the padding's
// block edges against Qt's own SHA-256.
void TestSavedQuotesFile::sha256MatchesKnownDigests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    for (const int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 4096, 5000}) {
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes += char((i * 131 + 7) % 256);
        QTest::addRow("%d bytes", length) << bytes << QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
}

void TestSavedQuotesFile::sha256MatchesKnownDigests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    const auto digest = sha256(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex(), hex);
}

// SIGTERM, SIGHUP, SIGINT and SIGQUIT that arrive while a save holds its mark
// wait until the entry is on disk and the mark is gone, then do what they
// would have done.
void TestSavedQuotesFile::aSignalInsideASaveTakesEffectAfterIt_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<SignalTo>("to");
    QTest::newRow("SIGTERM") << SIGTERM << SignalTo::Process;
    QTest::newRow("SIGHUP") << SIGHUP << SignalTo::Process;
    QTest::newRow("SIGINT") << SIGINT << SignalTo::Process;
    QTest::newRow("SIGQUIT") << SIGQUIT << SignalTo::Process;
    // The toolkit runs threads of its own; a signal may land on any of them.
    QTest::newRow("SIGTERM to another thread") << SIGTERM << SignalTo::OtherThread;
    // Under nohup: ignored before, still ignored, and the program goes on.
    QTest::newRow("SIGHUP ignored before the save") << SIGHUP << SignalTo::IgnoredBefore;
}

void TestSavedQuotesFile::aSignalInsideASaveTakesEffectAfterIt()
{
    QFETCH(int, signal);
    QFETCH(SignalTo, to);
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    const QByteArray entry = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    if (setMark("probe") == ENOTSUP)
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QCOMPARE(::removexattr("Sapienta.txt", kMarkName), 0);

    // SIGQUIT's default action dumps core: not here.
    const rlimit noCore{0, 0};
    rlimit oldCore{};
    ::getrlimit(RLIMIT_CORE, &oldCore);
    ::setrlimit(RLIMIT_CORE, &noCore);
    const SignalledSave s = saveWithSignalInside(signal, to, entry.toStdString());
    ::setrlimit(RLIMIT_CORE, &oldCore);

    QVERIFY2(s.markSeen, "the save was not held with its mark on the file");
    if (to == SignalTo::IgnoredBefore) {
        QVERIFY(s.returned);
        QVERIFY(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0);
    } else {
        QVERIFY2(!s.returned, "the program went on after the signal");
        QVERIFY2(WIFSIGNALED(s.status), qPrintable(QStringLiteral("status %1").arg(s.status)));
        QCOMPARE(WTERMSIG(s.status), signal);
    }
    QCOMPARE(readAll("Sapienta.txt"), kEarlier + entry);
    QVERIFY2(!hasMark(), "the signal left the mark behind");
}

void TestSavedQuotesFile::whatWouldMakeASaveWaitIsRefusedAtOnce_data()
{
    QTest::addColumn<Thing>("thing");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("reason"); // empty when saved
    QTest::addColumn<int>("withinMs");   // the save returns within this

    QTest::newRow("a named pipe nobody reads")
        << Thing::PipeNobodyReads << false << QStringLiteral("Sapienta.txt is a named pipe that no program is reading")
        << 500;
    QTest::newRow("a socket") << Thing::Socket << false
                              << QStringLiteral("Sapienta.txt is a socket, which takes no file's bytes") << 500;
    QTest::newRow("a named pipe a program reads: written") << Thing::PipeRead << true << QString() << 500;
    QTest::newRow("a read pipe that is full: given up on")
        << Thing::PipeReadButFull << false
        << QStringLiteral("the program reading the named pipe is not taking the passage")
        << int(kSaveWaitLimit.count()) + 1000;
    QTest::newRow("a link to /dev/null: written") << Thing::NullDevice << true << QString() << 500;
}

void TestSavedQuotesFile::whatWouldMakeASaveWaitIsRefusedAtOnce()
{
    QFETCH(Thing, thing);
    QFETCH(bool, saved);
    QFETCH(QString, reason);
    QFETCH(int, withinMs);

    int reader = -1;
    int writer = -1;
    int sock = -1;
    switch (thing) {
    case Thing::PipeNobodyReads:
        QCOMPARE(::mkfifo("Sapienta.txt", 0600), 0);
        break;
    case Thing::PipeRead:
    case Thing::PipeReadButFull:
        QCOMPARE(::mkfifo("Sapienta.txt", 0600), 0);
        reader = ::open("Sapienta.txt", O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        if (thing == Thing::PipeReadButFull) {
            writer = ::open("Sapienta.txt", O_WRONLY | O_NONBLOCK);
            QVERIFY(writer >= 0);
            const QByteArray fill(4096, 'f');
            while (::write(writer, fill.constData(), std::size_t(fill.size())) > 0) {
            }
            QCOMPARE(errno, EAGAIN);
        }
        break;
    case Thing::Socket: {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "Sapienta.txt");
        QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(sock, 1), 0);
        break;
    }
    case Thing::NullDevice:
        QVERIFY(QFile::link("/dev/null", "Sapienta.txt"));
        break;
    }

    const QByteArray entry = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    QElapsedTimer t;
    t.start();
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    const qint64 ms = t.elapsed();
    QVERIFY2(ms < withinMs, qPrintable(QStringLiteral("the save took %1 ms").arg(ms)));
    QCOMPARE(r.ok, saved);
    QCOMPARE(QString::fromStdString(r.reason), reason);
    QCOMPARE(r.folder, currentFolder());
    if (thing == Thing::PipeRead) {
        QByteArray got(entry.size() + 1, '\0');
        QCOMPARE(::read(reader, got.data(), std::size_t(got.size())), ssize_t(entry.size()));
        QCOMPARE(got.left(entry.size()), entry);
    }
    for (const int fd : {reader, writer, sock})
        if (fd >= 0)
            ::close(fd);
}

// Another program holds the file's lock: the save gives up after a short,
// bounded wait, writes nothing, and the next save once it is free appends one
// entry.
void TestSavedQuotesFile::aLockHeldByAnotherProgramIsWaitedForBriefly()
{
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    // flock locks belong to an open file: this one conflicts with the save's.
    const int holder = ::open("Sapienta.txt", O_RDONLY);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    const QByteArray entry = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    QElapsedTimer t;
    t.start();
    const SaveResult busy = SavedPassagesFile().append(entry.toStdString());
    const qint64 ms = t.elapsed();
    QVERIFY(!busy.ok);
    QCOMPARE(QString::fromStdString(busy.reason), QStringLiteral("another program is using the file"));
    QVERIFY2(ms >= kSaveWaitLimit.count() - 50 && ms < kSaveWaitLimit.count() + 1000,
             qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
    QCOMPARE(readAll("Sapienta.txt"), kEarlier);
    qInfo("a held lock was given up on after %lld ms", static_cast<long long>(ms));

    ::close(holder);
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), kEarlier + entry);
}

// Asked to end while it waits for the lock, the save stops waiting at once,
// writes nothing, and the program ends by the signal.
void TestSavedQuotesFile::aSignalWhileWaitingForTheLockEndsTheWait()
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
    // Until the kernel lists the child's request as waiting behind ours.
    const QByteArray waiting = "-> FLOCK  ADVISORY  WRITE " + QByteArray::number(pid) + ' ';
    QElapsedTimer t;
    t.start();
    bool queued = false;
    while (!queued && t.elapsed() < 1500) {
        queued = readAll(QStringLiteral("/proc/locks")).contains(waiting);
        if (!queued)
            QThread::msleep(2);
    }
    QCOMPARE(::kill(pid, SIGTERM), 0);
    t.restart();
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    const qint64 ms = t.elapsed();
    ::close(holder);
    QVERIFY2(queued, "the save was never seen waiting for the lock");
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, qPrintable(QStringLiteral("status %1").arg(status)));
    QVERIFY2(ms < 500, qPrintable(QStringLiteral("the wait went on for %1 ms after the signal").arg(ms)));
    QCOMPARE(readAll("Sapienta.txt"), kEarlier);
}

// In a folder everyone can write to, with the sticky bit (/tmp), the save
// follows a symbolic link only if the user or the folder's owner made it.
void TestSavedQuotesFile::aLinkInASharedFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOwnedByOther");
    QTest::addColumn<bool>("linkOwnedByOther");
    QTest::addColumn<bool>("dangling"); // the link points at a name that does not exist
    QTest::addColumn<bool>("followed");

    QTest::newRow("another user's link in a shared folder: refused") << 01777 << false << true << false << false;
    QTest::newRow("another user's dangling link: refused, nothing created") << 01777 << false << true << true << false;
    QTest::newRow("the user's own link: followed") << 01777 << true << false << false << true;
    QTest::newRow("the user's own dangling link: its file is created") << 01777 << true << false << true << true;
    QTest::newRow("the folder owner's link: followed") << 01777 << true << true << false << true;
    QTest::newRow("a folder without the sticky bit: followed") << 0777 << false << true << false << true;
    QTest::newRow("a sticky folder only its group writes: followed") << 01770 << false << true << false << true;
}

void TestSavedQuotesFile::aLinkInASharedFolder()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOwnedByOther);
    QFETCH(bool, linkOwnedByOther);
    QFETCH(bool, dangling);
    QFETCH(bool, followed);
    if (linkOwnedByOther && ::geteuid() != 0)
        QSKIP("a link owned by another user takes root to make (lchown); run as root");
    // Without root the folder stays the user's own: the user's link is followed all the same.
    folderOwnedByOther = folderOwnedByOther && ::geteuid() == 0;

    // The user's private file elsewhere, which the link points at.
    QTemporaryDir privateDir;
    QVERIFY(privateDir.isValid());
    const QString target = privateDir.filePath(QStringLiteral("diary.txt"));
    if (!dangling)
        QVERIFY(writeAll(target, kEarlier));
    QVERIFY(QFile::link(target, QStringLiteral("Sapienta.txt")));
    if (linkOwnedByOther)
        QCOMPARE(::lchown("Sapienta.txt", kNobody, kNobody), 0);
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    if (folderOwnedByOther)
        QCOMPARE(::chown(here.constData(), kNobody, kNobody), 0);
    QCOMPARE(::chmod(here.constData(), mode_t(folderMode)), 0);

    const QByteArray entry = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    ::chown(here.constData(), ::geteuid(), ::getegid());
    QCOMPARE(r.ok, followed);
    if (followed) {
        QCOMPARE(readAll(target), (dangling ? QByteArray() : kEarlier) + entry);
    } else {
        QCOMPARE(QString::fromStdString(r.reason),
                 QStringLiteral("Sapienta.txt is a symbolic link that another user made in a folder everyone can write to"));
        QCOMPARE(QFileInfo::exists(target), !dangling);
        if (!dangling)
            QCOMPARE(readAll(target), kEarlier);
    }
    QVERIFY(QFileInfo(QStringLiteral("Sapienta.txt")).isSymLink());
}

// The message names the folder as it is: gone, or longer than PATH_MAX.
void TestSavedQuotesFile::theFolderNamedIsTrue_data()
{
    QTest::addColumn<bool>("gone");
    QTest::newRow("the working folder was removed") << true;
    QTest::newRow("a path longer than PATH_MAX") << false;
}

void TestSavedQuotesFile::theFolderNamedIsTrue()
{
    QFETCH(bool, gone);
    const std::string entry = encodeSavedEntry(kOpeningText);
    const QByteArray top = QFile::encodeName(QDir::currentPath());
    if (gone) {
        QCOMPARE(::mkdir("gone", 0700), 0);
        QCOMPARE(::chdir("gone"), 0);
        QCOMPARE(::rmdir((top + "/gone").constData()), 0);
        const SaveResult r = SavedPassagesFile().append(entry);
        QVERIFY(!r.ok);
        QCOMPARE(r.folder, std::string("the working folder no longer exists"));
        QCOMPARE(QString::fromStdString(r.reason), QString::fromLocal8Bit(std::strerror(ENOENT)));
        return;
    }
    const QByteArray name(200, 'd');
    const int depth = PATH_MAX / int(name.size() + 1) + 2;
    QByteArray expected = QFile::encodeName(QDir::current().canonicalPath());
    for (int i = 0; i < depth; ++i) {
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
        QCOMPARE(::chdir(name.constData()), 0);
        expected += '/' + name;
    }
    QVERIFY(expected.size() > PATH_MAX);
    const SaveResult r = SavedPassagesFile().append(entry);
    const bool ok = r.ok;
    const std::string folder = r.folder;
    removeDeepTree(top, name, depth);
    QVERIFY2(ok, r.reason.c_str());
    QCOMPARE(QByteArray::fromStdString(folder), expected);
}

QTEST_GUILESS_MAIN(TestSavedQuotesFile)
#include "tst_savedpassagesfile.moc"
