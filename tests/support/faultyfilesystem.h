#pragma once
// A folder on a filesystem of the tests' own (support/faultyfs.cpp, through
// FUSE) whose calls fail, wait or stall on demand, with the folder behind it
// to look at the bytes and marks without going through the faults.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace sapienta::test {

class FaultyFilesystem {
public:
    FaultyFilesystem();
    ~FaultyFilesystem(); // clears the faults, unmounts, ends the filesystem
    FaultyFilesystem(const FaultyFilesystem &) = delete;
    FaultyFilesystem &operator=(const FaultyFilesystem &) = delete;

    // Empty when mounted; else why not (no FUSE here, no permission).
    QString whyNot() const { return m_whyNot; }
    QString mountPoint() const;
    // Where the bytes really are: a file's path there, for tests to read.
    QString backing(const QString &name = {}) const;

    // Lines "<call> eio", "<call> delay <ms>", "<call> stall", "<call> stall
    // <pid>" (that process's calls only); calls: open, getattr, read, write,
    // flush, fsync, getxattr. Empty: every call goes through.
    bool setFaults(const QByteArray &lines);
    // Until a call waits for the filesystem's answer (one that a fault
    // stalls), or `ms` have passed. The process that made it, or 0.
    pid_t waitForStalledCall(int ms) const;

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_whyNot;
};

} // namespace sapienta::test
