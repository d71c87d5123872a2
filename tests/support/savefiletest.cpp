/*
 * Gives tests of the save their expected bytes, a throwaway working folder, and ways to run one
 * save under hostile conditions. The plain helpers read and write files and the extended attribute
 * kMarkName by path, mostly relative, so they act on the folder that WorkingFolder made current.
 * Limits, lost privileges, signals and foreign locks are applied in forked children, since they
 * would otherwise stick to the test process or end it. Such a child reports through a pipe: the
 * parent closes its own write end, reads until end of file, then reaps the child.
 */
#include "support/savefiletest.h"

#include "savefile/entrybytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace sapienta::test {

// The literal is split after \xA0 because a hex escape takes every hex digit that follows, and the
// 9 of 9:10 would become part of it.
const QByteArray kOpeningEntry =
    "\r\nProverbs\xA0"
    "9:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the knowledge of the "
    "holy is understanding.\r\n\r\n";
const QByteArray kSpaceCitedEntry =
    "\r\nProverbs 31:10,30,31\r\n\r\nWho can find a virtuous woman? for her price is far above "
    "rubies.\r\n\r\n";
// Three line ends, where the entries above carry five around their citation and text.
const QByteArray kEmptyEntry = "\r\n\r\n\r\n";
// Ends in a control byte and a byte that is not valid UTF-8, so a save that treats earlier content
// as text, or adds a line end to it, shows up in a byte comparison. It needs kOpeningEntry
// initialised first, which the order within this file ensures.
const QByteArray kEarlier = kOpeningEntry + "a note of the user's own, no line end \x01\xFF";

QByteArray entryOf(std::u16string_view label)
{
    return QByteArray::fromStdString(encodeSavedEntry(label));
}

// An empty result stands for an empty file as well as for one that cannot be opened.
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

// Repeats a 40-byte pattern and cuts the surplus: for size 100, three rounds give 120 bytes and
// left() keeps 100. The result holds no line end.
QByteArray filler(qint64 size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "a note of the user's own, no line end \x01\xFF";
    return bytes.left(size);
}

qint64 pageSize()
{
    return ::sysconf(_SC_PAGESIZE);
}

// Returns 0 or the errno, so a test can tell why a mark was refused. Flag 0 creates the attribute
// or replaces its value.
int setMark(const QByteArray &value, const char *path)
{
    return ::setxattr(path, kMarkName, value.constData(), std::size_t(value.size()), 0) == 0 ? 0 : errno;
}

bool hasMark(const char *path)
{
    // A null buffer of size 0 asks for the length alone, so a mark with an empty value counts as
    // present too.
    return ::getxattr(path, kMarkName, nullptr, 0) >= 0;
}

QByteArray markOf(const char *path)
{
    const ssize_t size = ::getxattr(path, kMarkName, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray value(size, '\0');
    // The value may have changed since its size was asked for: if it grew, the call fails and the
    // result is empty; if it shrank, left() drops the unused zeros.
    const ssize_t n = ::getxattr(path, kMarkName, value.data(), std::size_t(size));
    return value.left(n < 0 ? 0 : n);
}

// Tries a real attribute on a probe file in the current folder, so the answer holds for the
// filesystem that folder is on. The probe is removed again before any test can list it.
bool marksKept()
{
    const char *probe = ".mark-probe";
    if (!writeAll(QString::fromLatin1(probe), {}))
        return false;
    const bool kept = setMark("probe", probe) == 0;
    ::unlink(probe);
    return kept;
}

WorkingFolder::WorkingFolder() : m_before(QDir::currentPath())
{
    m_valid = m_dir.isValid() && QDir::setCurrent(m_dir.path());
}

WorkingFolder::~WorkingFolder()
{
    // Leave first: m_dir is removed by its own destructor after this body, and the process should
    // not be standing in it then.
    QDir::setCurrent(m_before);
    // Give back what a fault case took away, so the folder can go: its mode,
    // its owner, and those of every regular file in it (chmod follows a
    // symbolic link, and one points at /dev/full).
    const QByteArray here = QFile::encodeName(m_dir.path());
    ::chown(here.constData(), ::geteuid(), ::getegid());
    ::chmod(here.constData(), 0700);
    // Listed only after the folder's own mode is restored, since a folder without read permission
    // would list nothing. Hidden and System bring in dot files, broken links and special files.
    const QDir dir(m_dir.path());
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QByteArray file = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(file.constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            ::chmod(file.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
        ::lchown(file.constData(), ::geteuid(), ::getegid());
    }
}

namespace {

// A write may take just part of the data or be interrupted, so it goes on from where the last one
// stopped. A return of 0 counts as failure, which keeps the loop from spinning.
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

// The length goes first, in the machine's own byte order, which is enough between two forks of one
// program. "abc" takes 4 + 3 = 7 bytes, and the text may hold any byte.
void sendText(int fd, const std::string &s)
{
    const auto size = static_cast<std::uint32_t>(s.size());
    writeFull(fd, &size, sizeof size);
    writeFull(fd, s.data(), s.size());
}

// Returns false when the reply ends inside the length or the text, as it does if the child died
// while sending. The length is copied with memcpy because pos need not be aligned for a 32-bit
// read.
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

QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    return bytes;
}

// Exit codes that tell a failed preparation from a failed save; a save that reports an error still
// exits with 0.
constexpr int kCouldNotDropRoot = 3;
constexpr int kCouldNotLimit = 4;
constexpr int kCouldNotHideProc = 5;

// A private mount namespace in which /proc is an empty folder.
bool hideProc()
{
    // The mounts are made private before the tmpfs goes over /proc; with shared propagation it
    // would also cover /proc outside this child. The last check confirms that /proc/self is really
    // gone.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0
           && ::access("/proc/self", F_OK) != 0;
}

} // namespace

// Runs one append in a child prepared as `setup` asks and brings its result back. ranToEnd is set
// only when a whole reply arrived; otherwise `how` says what went wrong.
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
        // Must come before the privileges are dropped, since the namespace and the mounts need
        // them.
        if (setup.withoutProc && !hideProc())
            ::_exit(kCouldNotHideProc);
        if (setup.unprivileged && ::geteuid() == 0) {
            // The groups go before the user: after setuid the process would no longer have the
            // right to change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(kCouldNotDropRoot);
        }
        if (setup.fileSizeLimit) {
            const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(kCouldNotLimit);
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
    // Read before waiting: a child with more to send than the pipe holds would block, and waiting
    // for it first would never end.
    const QByteArray reply = readToEnd(fds[0]);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 instead of waitpid, as it also gives the resource use of this one child; Linux counts
    // ru_maxrss in KiB.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.peakKiB = usage.ru_maxrss;
    if (WIFSIGNALED(status)) {
        outcome.how = QStringLiteral("the saving process was killed by signal %1 (%2)")
                          .arg(WTERMSIG(status))
                          .arg(::strsignal(WTERMSIG(status)));
        return outcome;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.cannotHideProc = WEXITSTATUS(status) == kCouldNotHideProc;
        outcome.how = WEXITSTATUS(status) == kCouldNotDropRoot ? QStringLiteral("could not become uid %1").arg(kNobody)
                      : outcome.cannotHideProc
                          ? QStringLiteral("could not make a mount namespace without /proc")
                          : QStringLiteral("the saving process exited with %1").arg(WEXITSTATUS(status));
        return outcome;
    }
    // Byte 0 is the ok flag, so the three texts start at 1, in the order the child sent them:
    // file, folder, reason.
    qsizetype pos = 1;
    if (reply.isEmpty() || !takeText(reply, pos, outcome.result.file) || !takeText(reply, pos, outcome.result.folder)
        || !takeText(reply, pos, outcome.result.reason)) {
        outcome.how = QStringLiteral("the saving process sent no whole result");
        return outcome;
    }
    outcome.result.ok = reply[0] == 1;
    outcome.ranToEnd = true;
    return outcome;
}

namespace {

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
            // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM, 15, alone gives 4000,
            // and shifted right by 14 that leaves 1. SigPnd covers the thread's own signals, not
            // those sent to the process.
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signal - 1)) & 1u;
        }
    }
    return false;
}

} // namespace

// Raises `signal` while append is held in its hook. The child sends one byte from the hook and one
// after append returns: "mr" means the mark was seen and the save succeeded, "m" alone that the
// process ended in between, with `status` telling how.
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
        // The hook needs the other thread's id to look up its status, so the save does not start
        // until it is stored.
        while (otherTid.load() == 0)
            std::this_thread::yield();
        SavedPassagesFile file;
        file.setHoldWhileMarked([&] {
            const char seen = hasMark() ? 'm' : '-';
            // Sent before the signal is raised, so the parent gets it even if the signal ends the
            // process.
            writeFull(fds[1], &seen, 1);
            if (to == SignalTo::OtherThread)
                ::pthread_kill(otherThread, signal);
            else
                ::kill(::getpid(), signal);
            // Until the signal has been taken by whichever thread it went to:
            // sigpending() sees this thread's and the process's, the other
            // thread's own is in its status under /proc.
            for (int i = 0; i < 2000; ++i) {
                // Looked at up to 2000 times, 1 ms apart, so a signal that stays blocked holds the
                // save for about two seconds, not forever.
                const bool taken =
                    to == SignalTo::OtherThread ? !threadHasPending(otherTid.load(), signal) : !processHasPending(signal);
                if (taken)
                    break;
                ::usleep(1000);
            }
        });
        const SaveResult r = file.append(entry);
        const char returned = r.ok ? 'r' : 'f';
        writeFull(fds[1], &returned, 1);
        // Lets the other thread out of its read; join would wait forever without it.
        writeFull(wake[1], "x", 1);
        other.join();
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return out;
    }
    const QByteArray got = readToEnd(fds[0]);
    ::close(fds[0]);
    out.markSeen = got.size() >= 1 && got[0] == 'm';
    out.returned = got.size() >= 2 && got[1] == 'r';
    while (::waitpid(pid, &out.status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// Takes the lock in a child, because fcntl locks belong to a process: they are not inherited
// through fork and never conflict with the holder's own calls. The constructor returns only after
// the child has answered, so isolation in time is settled: a lock reported as held is already in
// place.
LockHolder::LockHolder(LockKind kind, const char *path)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // flock works on a read-only descriptor, while an fcntl or lockf write lock needs one open
        // for writing.
        const int fd = ::open(path, kind == LockKind::Flock ? O_RDONLY : O_RDWR);
        bool locked = fd >= 0;
        // Zeroed, so l_start is 0 and l_len 0, which means to the end of the file however far it
        // grows.
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        switch (kind) {
        case LockKind::Flock:
            locked = locked && ::flock(fd, LOCK_EX) == 0;
            break;
        case LockKind::Fcntl: // the whole file
            locked = locked && ::fcntl(fd, F_SETLK, &range) == 0;
            break;
        case LockKind::Lockf: // from the current offset, 0, to the end
            locked = locked && ::lockf(fd, F_TLOCK, 0) == 0;
            break;
        case LockKind::FcntlOnFirstByte:
            range.l_len = 1;
            locked = locked && ::fcntl(fd, F_SETLK, &range) == 0;
            break;
        }
        const char answer = locked ? 'y' : 'n';
        writeFull(ready[1], &answer, 1);
        char c;
        // Nothing is ever sent here: read returns 0 once the parent's end is closed, and the
        // child's exit then drops the lock.
        while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 'n';
    // If the child dies without answering, read returns 0 and `answer` keeps its 'n'.
    while (m_pid > 0 && ::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
    }
    m_holding = m_pid > 0 && answer == 'y';
    ::close(ready[0]);
}

// Waits for the child to end, so the lock is gone on return. The reset members make a second call,
// such as the destructor's, do nothing.
void LockHolder::release()
{
    if (m_release >= 0)
        ::close(m_release);
    m_release = -1;
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    m_holding = false;
}

LockHolder::~LockHolder()
{
    release();
}

bool waitUntilFlockQueued(pid_t pid, int ms)
{
    // In /proc/locks "->" marks a request that is still waiting. The closing space keeps pid 12
    // from matching 123.
    const QByteArray waiting = "-> FLOCK  ADVISORY  WRITE " + QByteArray::number(pid) + ' ';
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (readAll(QStringLiteral("/proc/locks")).contains(waiting))
            return true;
        QThread::msleep(2);
    }
    return false;
}

// Moves one level at a time, as the whole path may be longer than a system call accepts. With
// depth 3 it goes down three levels, then three times steps up and removes the file and folder
// just left, since rmdir needs an empty folder. The process is left standing in `top`.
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

} // namespace sapienta::test
