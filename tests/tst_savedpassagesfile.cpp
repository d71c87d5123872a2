// The saved-quotes file: the bytes of an entry, appending, the faults a save
// must survive, and two programs saving into the same file at once.
#include "savefile/savedpassagesfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    void aSaveCutShortIsTakenBackByTheNext_data();
    void aSaveCutShortIsTakenBackByTheNext();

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
// its entry and its pending mark; the next save must take the part back.
void TestSavedQuotesFile::aSaveCutShortIsTakenBackByTheNext_data()
{
    QTest::addColumn<int>("writtenOfB"); // bytes of entry B that reached the file
    QTest::addColumn<bool>("marked");    // B's pending mark is on the file
    QTest::addColumn<bool>("bKept");
    const int b = int(encodeSavedEntry(kOpeningText).size());
    QTest::newRow("torn at a page: cut back") << 51 << true << false;
    QTest::newRow("all but the last byte: cut back") << b - 1 << true << false;
    QTest::newRow("whole, killed before the mark went: kept") << b << true << true;
    QTest::newRow("killed before writing: nothing to cut") << 0 << true << false;
    QTest::newRow("no mark: bytes not ours are left alone") << 51 << false << true;
}

void TestSavedQuotesFile::aSaveCutShortIsTakenBackByTheNext()
{
    QFETCH(int, writtenOfB);
    QFETCH(bool, marked);
    QFETCH(bool, bKept);
    SavedPassagesFile file;
    QVERIFY(file.append(kEmptyEntry.toStdString()).ok);
    const QByteArray a = QFile::encodeName(QStringLiteral("Sapienta.txt"));
    const QByteArray entryB = QByteArray::fromStdString(encodeSavedEntry(kOpeningText));
    const qint64 before = QFileInfo(QStringLiteral("Sapienta.txt")).size();
    if (marked) {
        const QByteArray value = QByteArray::number(before) + ' ' + QByteArray::number(before + entryB.size());
        if (::setxattr(a.constData(), "user.sapienta.pending", value.constData(), size_t(value.size()), 0) != 0)
            QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    }
    {
        QFile f(QStringLiteral("Sapienta.txt"));
        QVERIFY(f.open(QIODevice::Append));
        f.write(entryB.left(writtenOfB));
    }
    const QByteArray entryC = QByteArray::fromStdString(encodeSavedEntry(kSpaceCitedText));
    QVERIFY(file.append(entryC.toStdString()).ok);
    QFile f(QStringLiteral("Sapienta.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray expectedB = bKept ? entryB.left(writtenOfB) : QByteArray();
    QCOMPARE(f.readAll(), kEmptyEntry + expectedB + entryC);
    // The mark is gone once the save is through.
    char value[64];
    QCOMPARE(::getxattr(a.constData(), "user.sapienta.pending", value, sizeof value), ssize_t(-1));
}

QTEST_GUILESS_MAIN(TestSavedQuotesFile)
#include "tst_savedpassagesfile.moc"
