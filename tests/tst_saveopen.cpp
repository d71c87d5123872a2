// What a save may open: a pipe that nobody reads, a socket or a disk device
// is refused at once, and a symbolic link is followed only where nobody else
// could have planted it, each link of a chain in its own folder.
#include "savefile/openpolicy.h"
#include "savefile/savedpassagesfile.h"
#include "support/savefiletest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// Who made a thing: the user, another user, or the folder's owner (another
// user too).
enum class Maker { User, Other, FolderOwner };
constexpr uid_t kFolderOwner = 4321;

// Makes a file of the kind named; the reader of a pipe is kept open.
enum class Thing { PipeNobodyReads, PipeRead, PipeReadButFull, Socket, NullDevice, DiskDevice };

// How the name reaches the user's file: by one link, by a link to a second
// link in the same folder, by a link to a second link in another, shared
// folder, or by a link through a folder that is itself a link.
enum class Through { Link, Chain, ChainIntoSharedFolder, FolderLink };

// What the name turns into between the save's open and its look at it.
enum class Turn { LinkIntoFile, PipeIntoFile };

} // namespace

class TestSaveOpenPolicy : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void whatWouldMakeASaveWaitIsRefusedAtOnce_data();
    void whatWouldMakeASaveWaitIsRefusedAtOnce();
    void theLinkRule_data();
    void theLinkRule();
    void aNameThatChangesAfterTheOpenIsOpenedAsItIsNow_data();
    void aNameThatChangesAfterTheOpenIsOpenedAsItIsNow();
    void aPipeOrFilePlantedInASharedFolder_data();
    void aPipeOrFilePlantedInASharedFolder();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestSaveOpenPolicy::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestSaveOpenPolicy::cleanup()
{
    m_folder.reset();
}

void TestSaveOpenPolicy::whatWouldMakeASaveWaitIsRefusedAtOnce_data()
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
    QTest::newRow("a disk device (a loop device's node)")
        << Thing::DiskDevice << false
        << QStringLiteral("Sapienta.txt is a disk device: a save would write over what it holds") << 500;
}

void TestSaveOpenPolicy::whatWouldMakeASaveWaitIsRefusedAtOnce()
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
    case Thing::DiskDevice: {
        // A node of the first loop device, which holds nothing: opened and
        // refused, never written.
        struct stat loop {};
        if (::geteuid() != 0 || ::stat("/dev/loop0", &loop) != 0 || !S_ISBLK(loop.st_mode))
            QSKIP("a disk device's node takes root and a loop device to make");
        QCOMPARE(::mknod("Sapienta.txt", S_IFBLK | 0600, loop.st_rdev), 0);
        break;
    }
    }

    const QByteArray entry = entryOf(kOpeningText);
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

// A folder everyone can write to, with the sticky bit (/tmp): a symbolic
// link there is followed only if the user or the folder's owner made it.
// Without the sticky bit anyone may also replace any name there, so no link
// is followed at all. Every link on the way, to the file or to a folder,
// answers to the rule of the folder it lies in.
void TestSaveOpenPolicy::theLinkRule_data()
{
    QTest::addColumn<Through>("through");
    QTest::addColumn<int>("folderMode");          // of the folder the link under test lies in
    QTest::addColumn<bool>("folderOwnedByOther");
    QTest::addColumn<bool>("linkOwnedByOther");   // the link under test: the last one on the way
    QTest::addColumn<bool>("dangling");           // the user's file does not exist yet
    QTest::addColumn<QString>("refusal");         // empty: followed; @ is the shared folder

    const QString other = QStringLiteral(" is a symbolic link that another user made in a folder everyone can write to");
    const QString open = QStringLiteral(" is a symbolic link in a folder where everyone can replace it");
    const QString saved;
    QTest::newRow("another user's link in a shared folder: refused")
        << Through::Link << 01777 << false << true << false << ("Sapienta.txt" + other);
    QTest::newRow("another user's dangling link: refused, nothing created")
        << Through::Link << 01777 << false << true << true << ("Sapienta.txt" + other);
    QTest::newRow("the user's own link: followed") << Through::Link << 01777 << true << false << false << saved;
    QTest::newRow("the user's own dangling link: its file is created")
        << Through::Link << 01777 << true << false << true << saved;
    QTest::newRow("the folder owner's link: followed") << Through::Link << 01777 << true << true << false << saved;
    QTest::newRow("a sticky folder only its group writes: followed")
        << Through::Link << 01770 << false << true << false << saved;
    QTest::newRow("a folder everyone writes without the sticky bit, another's link: refused")
        << Through::Link << 0777 << false << true << false << ("Sapienta.txt" + open);
    QTest::newRow("a folder everyone writes without the sticky bit, the user's own link: refused")
        << Through::Link << 0777 << false << false << false << ("Sapienta.txt" + open);
    QTest::newRow("the user's link to another user's link beside it: refused")
        << Through::Chain << 01777 << false << true << false << ("notes.txt" + other);
    QTest::newRow("the user's link to another user's dangling link: refused")
        << Through::Chain << 01777 << false << true << true << ("notes.txt" + other);
    QTest::newRow("a chain of the user's own links: followed")
        << Through::Chain << 01777 << true << false << false << saved;
    QTest::newRow("a link from a private folder to another user's link in a shared one: refused")
        << Through::ChainIntoSharedFolder << 01777 << false << true << false << ("@/notes.txt" + other);
    QTest::newRow("a link from a private folder to the user's link in a shared one: followed")
        << Through::ChainIntoSharedFolder << 01777 << false << false << false << saved;
    QTest::newRow("a link through another user's folder link: refused")
        << Through::FolderLink << 01777 << false << true << false << ("dir" + other);
    QTest::newRow("a link through the user's own folder link: followed")
        << Through::FolderLink << 01777 << true << false << false << saved;
}

void TestSaveOpenPolicy::theLinkRule()
{
    QFETCH(Through, through);
    QFETCH(int, folderMode);
    QFETCH(bool, folderOwnedByOther);
    QFETCH(bool, linkOwnedByOther);
    QFETCH(bool, dangling);
    QFETCH(QString, refusal);
    if ((linkOwnedByOther || folderOwnedByOther) && ::geteuid() != 0)
        QSKIP("another user's link or folder takes root to make (lchown, chown); run as root");

    // The user's private file elsewhere, which the links lead to.
    QTemporaryDir privateDir;
    QVERIFY(privateDir.isValid());
    const QString target = privateDir.filePath(QStringLiteral("diary.txt"));
    if (!dangling)
        QVERIFY(writeAll(target, kEarlier));
    // The folder the link under test lies in: the working folder, or a shared one.
    QTemporaryDir sharedDir;
    QVERIFY(sharedDir.isValid());
    const bool elsewhere = through == Through::ChainIntoSharedFolder;
    const QString folder = elsewhere ? sharedDir.path() : QDir::currentPath();
    const auto in = [&folder](const char *name) { return QFile::encodeName(folder + '/' + QLatin1String(name)); };
    QByteArray tested;
    switch (through) {
    case Through::Link:
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), "Sapienta.txt"), 0);
        tested = "Sapienta.txt";
        break;
    case Through::Chain:
    case Through::ChainIntoSharedFolder:
        tested = in("notes.txt");
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), tested.constData()), 0);
        QCOMPARE(::symlink(elsewhere ? tested.constData() : "notes.txt", "Sapienta.txt"), 0);
        break;
    case Through::FolderLink:
        QCOMPARE(::symlink(QFile::encodeName(privateDir.path()).constData(), "dir"), 0);
        QCOMPARE(::symlink("dir/diary.txt", "Sapienta.txt"), 0);
        tested = "dir";
        break;
    }
    if (linkOwnedByOther)
        QCOMPARE(::lchown(tested.constData(), kNobody, kNobody), 0);
    const QByteArray folderName = QFile::encodeName(folder);
    if (folderOwnedByOther)
        QCOMPARE(::chown(folderName.constData(), kNobody, kNobody), 0);
    QCOMPARE(::chmod(folderName.constData(), mode_t(folderMode)), 0);

    const QByteArray entry = entryOf(kOpeningText);
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    ::chown(folderName.constData(), ::geteuid(), ::getegid());
    ::chmod(folderName.constData(), 0700);
    refusal.replace('@', sharedDir.path());
    QCOMPARE(QString::fromStdString(r.reason), refusal);
    QCOMPARE(r.ok, refusal.isEmpty());
    if (r.ok) {
        QCOMPARE(readAll(target), (dangling ? QByteArray() : kEarlier) + entry);
    } else {
        QCOMPARE(QFileInfo::exists(target), !dangling);
        if (!dangling)
            QCOMPARE(readAll(target), kEarlier);
    }
    QVERIFY(QFileInfo(QStringLiteral("Sapienta.txt")).isSymLink());
}

// A folder others can write to with the sticky bit (/tmp): a named pipe that
// another user made there, and reads, or a file of theirs open to all would
// take the passage under the name the save uses. Refused unless the folder's
// owner made them; without the sticky bit, or where only the owner writes,
// the folder is no shared one and nothing is refused.
void TestSaveOpenPolicy::aPipeOrFilePlantedInASharedFolder_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<Maker>("maker");
    QTest::addColumn<QString>("refusal"); // empty: saved

    const QString file = QStringLiteral("Sapienta.txt is a file that another user made in a folder others can write to");
    const QString pipe =
        QStringLiteral("Sapienta.txt is a named pipe that another user made in a folder others can write to");
    QTest::newRow("another user's file, mode 0666, in /tmp's mode") << false << 01777 << Maker::Other << file;
    QTest::newRow("another user's pipe that they read, in /tmp's mode") << true << 01777 << Maker::Other << pipe;
    QTest::newRow("another user's file in a sticky folder its group writes") << false << 01770 << Maker::Other << file;
    QTest::newRow("another user's pipe in a sticky folder its group writes") << true << 01770 << Maker::Other << pipe;
    QTest::newRow("the folder owner's file: saved") << false << 01777 << Maker::FolderOwner << QString();
    QTest::newRow("the folder owner's pipe: saved") << true << 01777 << Maker::FolderOwner << QString();
    QTest::newRow("the user's own file: saved") << false << 01777 << Maker::User << QString();
    QTest::newRow("the user's own pipe: saved") << true << 01777 << Maker::User << QString();
    QTest::newRow("another user's file, no sticky bit: saved") << false << 0777 << Maker::Other << QString();
    QTest::newRow("another user's file, only the owner writes: saved") << false << 01755 << Maker::Other << QString();
}

void TestSaveOpenPolicy::aPipeOrFilePlantedInASharedFolder()
{
    QFETCH(bool, pipe);
    QFETCH(int, folderMode);
    QFETCH(Maker, maker);
    QFETCH(QString, refusal);
    if (::geteuid() != 0)
        QSKIP("another user's file or folder takes root to make (chown); run as root");

    int reader = -1;
    if (pipe) {
        QCOMPARE(::mkfifo("Sapienta.txt", 0666), 0);
        reader = ::open("Sapienta.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    } else {
        QVERIFY(writeAll(QStringLiteral("Sapienta.txt"), kEarlier));
        QCOMPARE(::chmod("Sapienta.txt", 0666), 0);
    }
    const uid_t owner = maker == Maker::User ? ::geteuid() : maker == Maker::Other ? kNobody : kFolderOwner;
    QCOMPARE(::chown("Sapienta.txt", owner, owner), 0);
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    QCOMPARE(::chown(here.constData(), kFolderOwner, kFolderOwner), 0);
    QCOMPARE(::chmod(here.constData(), mode_t(folderMode)), 0);

    const QByteArray entry = entryOf(kOpeningText);
    const SaveResult r = SavedPassagesFile().append(entry.toStdString());
    QCOMPARE(QString::fromStdString(r.reason), refusal);
    QCOMPARE(r.ok, refusal.isEmpty());
    if (pipe) {
        QByteArray got(entry.size() + 1, '\0');
        const ssize_t n = ::read(reader, got.data(), std::size_t(got.size()));
        ::close(reader);
        QCOMPARE(got.left(n < 0 ? 0 : n), r.ok ? entry : QByteArray());
    } else {
        QCOMPARE(readAll(), r.ok ? kEarlier + entry : kEarlier);
    }
}

// The name turns into something else after the open failed on it and before
// the save looked at what it is: the save opens what is there now, and never
// reports the reason of what was there before ("Too many levels of symbolic
// links" for a link that is a file now, "No such device or address" for a
// pipe that is a file now).
void TestSaveOpenPolicy::aNameThatChangesAfterTheOpenIsOpenedAsItIsNow_data()
{
    QTest::addColumn<Turn>("turn");
    QTest::newRow("a link that becomes a file") << Turn::LinkIntoFile;
    QTest::newRow("a pipe nobody reads that becomes a file") << Turn::PipeIntoFile;
}

void TestSaveOpenPolicy::aNameThatChangesAfterTheOpenIsOpenedAsItIsNow()
{
    QFETCH(Turn, turn);
    QVERIFY(writeAll("elsewhere.txt", kEarlier));
    if (turn == Turn::LinkIntoFile)
        QCOMPARE(::symlink("elsewhere.txt", "Sapienta.txt"), 0);
    else
        QCOMPARE(::mkfifo("Sapienta.txt", 0600), 0);
    QVERIFY(writeAll("replacement.txt", kEarlier));
    struct stat replacement {};
    QCOMPARE(::stat("replacement.txt", &replacement), 0);
    int failedOpens = 0;
    Failure failure;
    // Whatever the first look shows leads to the open again; the name is
    // changed once, after the first failed open.
    const OpenedFile file = openSaveFile("Sapienta.txt", failure, SaveClock::now() + kSaveWaitLimit, [&failedOpens] {
        if (failedOpens++ == 0)
            std::rename("replacement.txt", "Sapienta.txt");
    });
    QCOMPARE(QString::fromStdString(failure.reason), QString());
    QCOMPARE(QString::fromLocal8Bit(failure.error != 0 ? std::strerror(failure.error) : ""), QString());
    QVERIFY(file.fd);
    QCOMPARE(file.st.st_ino, replacement.st_ino);
    QCOMPARE(failedOpens, 1);
    QCOMPARE(readAll("elsewhere.txt"), kEarlier);
}

QTEST_GUILESS_MAIN(TestSaveOpenPolicy)
#include "tst_saveopen.moc"
