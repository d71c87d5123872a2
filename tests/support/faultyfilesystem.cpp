/*
 * Runs a separate FUSE program as a child process that mounts over a scratch folder, and steers it
 * through files beside the mount. The constructor prepares the folders and an empty control file,
 * forks, and returns once the mount shows or a reason is left in m_whyNot. From then on
 * setFaults() swaps the control file, and waitForStalledCall() polls a second file for the id of a
 * stalled thread. The destructor clears the faults, unmounts, and reaps the child.
 */
#include "support/faultyfilesystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sapienta::test {

namespace {

// A mounted filesystem has its own device number, so a changed number at the mount point shows
// that the mount is up. Gives 0 if stat fails.
dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

FaultyFilesystem::FaultyFilesystem()
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no scratch folder");
        return;
    }
    const QDir dir(m_dir.path());
    if (!dir.mkdir(QStringLiteral("backing")) || !dir.mkdir(QStringLiteral("mount")) || !setFaults({})) {
        m_whyNot = QStringLiteral("cannot set up the scratch folder");
        return;
    }
    // Opened just to probe: a refusal is reported here with its errno text, not later as a child
    // that ended.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        m_whyNot = QStringLiteral("/dev/fuse: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::close(fuse);
    // Built before the fork, so the child has nothing to allocate before exec; another thread
    // could have held the allocator's lock at the fork.
    const QByteArray exe = SAPIENTA_FAULTYFS_EXE;
    const QByteArray backingDir = QFile::encodeName(backing());
    const QByteArray control = QFile::encodeName(dir.filePath(QStringLiteral("control")));
    const QByteArray mount = QFile::encodeName(mountPoint());
    // Read before the fork; taken later, it might already be the mounted device, and no change
    // would ever be seen.
    const dev_t before = deviceOf(mountPoint());
    m_pid = ::fork();
    if (m_pid == 0) {
        // Many threads, so a stalled call does not hold up the others.
        ::execl(exe.constData(), exe.constData(), backingDir.constData(), control.constData(), mount.constData(),
                "-f", "-o", "fsname=faultyfs", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_whyNot = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        if (deviceOf(mountPoint()) != before)
            return;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is reaped and its id may be reused, so the destructor must not signal it.
            m_pid = -1;
            m_whyNot = QStringLiteral("the filesystem did not mount (FUSE may not be allowed here)");
            return;
        }
        QThread::msleep(10);
    }
    // m_pid is kept here, so the destructor still ends the child.
    m_whyNot = QStringLiteral("the filesystem did not mount within 10 s");
}

FaultyFilesystem::~FaultyFilesystem()
{
    setFaults({});
    // Passed to kill, -1 would signal every process the user may signal, and 0 the test's own
    // process group.
    if (m_pid <= 0)
        return;
    ::umount2(QFile::encodeName(mountPoint()).constData(), MNT_DETACH);
    ::kill(m_pid, SIGTERM);
    QElapsedTimer t;
    t.start();
    int status = 0;
    // SIGTERM gets about 3 s to work; SIGKILL cannot be ignored, so the wait after it may block.
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (t.elapsed() > 3000) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
}

// Returns the process id of the stalled caller, -1 if that can't be read any more, or 0 if nothing
// stalled in time.
pid_t FaultyFilesystem::waitForStalledCall(int ms) const
{
    QFile stalled(QDir(m_dir.path()).filePath(QStringLiteral("control.stalled")));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (stalled.open(QIODevice::ReadOnly)) {
            const QByteArray tid = stalled.readAll().trimmed();
            stalled.close();
            // The file can exist before its content does; empty means poll again.
            if (!tid.isEmpty()) {
                // The thread's process, from its status.
                QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(tid)));
                // The id names a thread; the "Tgid:" line gives its process, so "Tgid:\t4321"
                // yields 4321.
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray &line : status.readAll().split('\n'))
                        if (line.startsWith("Tgid:"))
                            return static_cast<pid_t>(line.mid(5).trimmed().toInt());
                return -1; // gone meanwhile: a call did stall
            }
        }
        QThread::msleep(2);
    }
    return 0;
}

QString FaultyFilesystem::mountPoint() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("mount"));
}

QString FaultyFilesystem::backing(const QString &name) const
{
    const QString dir = QDir(m_dir.path()).filePath(QStringLiteral("backing"));
    return name.isEmpty() ? dir : QDir(dir).filePath(name);
}

bool FaultyFilesystem::setFaults(const QByteArray &lines)
{
    // Written whole and renamed into place, so the filesystem never reads half.
    const QString control = QDir(m_dir.path()).filePath(QStringLiteral("control"));
    QFile f(control + QStringLiteral(".new"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(lines) != lines.size())
        return false;
    // Closing flushes the buffered bytes, which must be in the file before the rename.
    f.close();
    // Removed before the rename: afterwards this could delete the mark of a stall the new faults
    // had just caused.
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("control.stalled")));
    // The POSIX rename replaces an existing file in one step, where QFile::rename would refuse.
    return ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(control).constData()) == 0;
}

} // namespace sapienta::test
