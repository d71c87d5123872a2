#pragma once
// What the tests of the saved-passages file share: known entries, a fresh
// working folder per test, the file's bytes and mark, and saves run in a
// child process (as another user, under a limit, without /proc, or with a
// signal sent in the middle) or against a lock another process holds.

#include "savefile/savedpassagesfile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

namespace sapienta::test {

// The opening entry as the label shows it, and its bytes in the file.
inline constexpr char16_t kOpeningText[] =
    u"Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and the "
    u"knowledge of the holy is understanding.";
extern const QByteArray kOpeningEntry;
// A citation with an ordinary space.
inline constexpr char16_t kSpaceCitedText[] =
    u"Proverbs 31:10,30,31\r\n\r\nWho can find a virtuous woman? for her price is far above "
    u"rubies.";
extern const QByteArray kSpaceCitedEntry;
extern const QByteArray kEmptyEntry;
// Bytes written into the file before a fault, by the program or anyone else;
// a failed save must leave them exactly so.
extern const QByteArray kEarlier;

inline constexpr uid_t kNobody = 65534;
inline constexpr const char *kMarkName = "user.sapienta.pending";
inline constexpr const char *kSaveFile = "Sapienta.txt";

QByteArray entryOf(std::u16string_view label);
QByteArray readAll(const QString &path = QString::fromLatin1(kSaveFile));
bool writeAll(const QString &path, const QByteArray &bytes);
// The working folder as the save names it.
std::string currentFolder();
// Bytes that fill the file up to `size`: a note of the user's, repeated.
QByteArray filler(qint64 size);
qint64 pageSize();

// The mark on Sapienta.txt: set (0, or errno), there, its text.
int setMark(const QByteArray &value, const char *path = kSaveFile);
bool hasMark(const char *path = kSaveFile);
QByteArray markOf(const char *path = kSaveFile);
// True when this filesystem keeps user attributes, so saves here are marked.
bool marksKept();

// A fresh, empty working folder for each test, as the program saves into
// "Sapienta.txt" of its working folder; gives back what a test took away
// (modes, owners) so it can go.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }

private:
    QString m_before;
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// What a child process is to do before it saves.
struct ChildSetup {
    bool unprivileged = false;           // drop root (to kNobody), which ignores permissions
    std::optional<rlim_t> fileSizeLimit; // RLIMIT_FSIZE in bytes
    bool withoutProc = false;            // in a mount namespace of its own, without /proc
};

struct ChildOutcome {
    bool ranToEnd = false; // the child saved and reported
    QString how;           // when not: what happened instead
    bool cannotHideProc = false;
    SaveResult result;
    long peakKiB = 0; // the child's resident set at its largest
};

// One save of `entry` into Sapienta.txt of the working folder, in a child
// process, so it can run as another user or under a limit, and so a save that
// kills its process shows as that rather than taking the test along.
ChildOutcome saveInChild(const ChildSetup &setup, std::string_view entry);

// One save in a child process that first gives `signal` the disposition
// named and then, while the save holds its entry marked on the file, has the
// signal sent to it: to the process, or to a second thread of it.
enum class SignalTo { Process, OtherThread, IgnoredBefore };
struct SignalledSave {
    bool markSeen = false; // the hold ran with the mark on the file
    bool returned = false; // append() came back in the child
    int status = 0;        // waitpid's
};
SignalledSave saveWithSignalInside(int signal, SignalTo to, std::string_view entry);

// A lock on Sapienta.txt held by another process, of the kind programs take.
enum class LockKind { Flock, Fcntl, Lockf, FcntlOnFirstByte };
class LockHolder {
public:
    explicit LockHolder(LockKind kind, const char *path = kSaveFile);
    ~LockHolder(); // releases it
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool holding() const { return m_holding; }
    void release();

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};

// Until the kernel lists process `pid` as waiting for a flock on a file, or
// `ms` have passed.
bool waitUntilFlockQueued(pid_t pid, int ms);

// Removes a tree too deep for paths: one level at a time, by relative names.
void removeDeepTree(const QByteArray &top, const QByteArray &name, int depth);

} // namespace sapienta::test
