// Saves that must neither freeze the window nor leave a torn file behind, in
// the real window by real X keys: a named pipe that nobody reads, a lock that
// another program holds, a signal that arrives in the middle of a save, and
// the S and Z keys held down; and the message of a failed save read back as
// a screen reader reads it, whatever the folder is named.
#include "reliability.h"
#include "xbell.h"

#include "savefile/savedpassagesfile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace sapienta::e2e;

namespace {

const QString kSaveFile = QStringLiteral("Sapienta.txt");
const QString kProbe = QStringLiteral(SAPIENTA_A11Y_PROBE);
const QString kPython = QStringLiteral("/usr/bin/python3"); // the one with python3-pyatspi

// A session bus of the test's own with the accessibility bus on it, for as
// long as it lives; programs started meanwhile find it.
class AccessibilityBus {
public:
    AccessibilityBus() : m_before(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted())
            return;
        QElapsedTimer t;
        t.start();
        while (!m_bus.canReadLine() && t.elapsed() < 10000 && m_bus.state() == QProcess::Running)
            m_bus.waitForReadyRead(100);
        const QByteArray address = m_bus.readLine().trimmed();
        if (address.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(QStringLiteral(SAPIENTA_AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
        int code = -1;
        if (m_launcher.waitForStarted())
            run(kPython, {kProbe, QStringLiteral("ready")}, &code, 15000);
        m_ok = code == 0;
    }
    ~AccessibilityBus()
    {
        for (QProcess *p : {&m_launcher, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        if (m_before.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_before);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_before;
    QProcess m_bus;
    QProcess m_launcher;
    bool m_ok = false;
};

// What the screen reader finds in the program's windows, its box's too.
QJsonObject accessibleTree(qint64 pid)
{
    int code = 0;
    const QString out = run(kPython, {kProbe, QStringLiteral("tree"), QString::number(pid)}, &code, 20000);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QStringList stringsOf(const QJsonObject &tree, const char *key, const char *field = nullptr)
{
    QStringList out;
    for (const QJsonValue &v : tree.value(QLatin1String(key)).toArray())
        out << (field ? v.toObject().value(QLatin1String(field)).toString() : v.toString());
    return out;
}

bool hasMark(const QString &path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "user.sapienta.pending", nullptr, 0) >= 0;
}

// The failed-save box's text, as the program composes it.
QString failedSaveBody(const QString &folder, const QString &reason)
{
    return QStringLiteral("The passage was not saved.\r\n\r\nFile: Sapienta.txt\r\nFolder: %1\r\nReason: %2")
        .arg(folder, reason);
}

// Presses S, waits for the failed-save box, checks that it reads `body` (the
// same box made here, pixel for pixel), closes it, and returns how long the
// box took to come, or -1.
qint64 saveAndReadTheMessage(XApp &app, const QString &body)
{
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    const quint64 box = waitForWindowNamed(QStringLiteral("Sapienta"), 10000);
    const qint64 ms = t.elapsed();
    if (box == 0)
        return -1;
    QMessageBox expected(QMessageBox::Warning, QStringLiteral("Sapienta"), body, QMessageBox::Ok);
    expected.show();
    if (!QTest::qWaitForWindowExposed(&expected))
        return -1;
    const QImage reference = expected.grab().toImage().convertToFormat(QImage::Format_RGB32);
    expected.hide();
    // The text area; the button's focus frame may differ. Mapped is not yet
    // painted: the program's box is grabbed until it reads so, or 5 s.
    const QRect text(0, 0, reference.width(), reference.height() - 50);
    const auto reads = [&](const QImage &shown) {
        return shown.size() == reference.size() && shown.copy(text) == reference.copy(text);
    };
    const bool same = reads(pollUntil([&] { return grabWindow(box); }, reads, 5000));
    if (!same) {
        qWarning("the box does not read: %s", qPrintable(body));
        return -1;
    }
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    app.key(QStringLiteral("Return"));
    if (!waitForWindowGone(QStringLiteral("Sapienta"), 10000)) {
        qWarning("Return did not close the box");
        return -1;
    }
    return ms;
}

// After the box: the window takes keys and paints again.
bool drawsAgain(XApp &app)
{
    // The keys go to the window: the test's own reference box, shown and
    // hidden beside the program's, must not keep the X input focus.
    const QString mine = QString::number(app.window());
    const QString focused = pollUntil(
        [&] {
            app.focus();
            return xdotool({QStringLiteral("getwindowfocus")});
        },
        [&](const QString &now) { return now == mine; }, 5000);
    if (focused != mine) {
        qWarning("the window never took the keyboard focus: it is on %s", qPrintable(focused));
        return false;
    }
    app.settle();
    const QImage before = app.grab();
    // The passage shown: the title's, or the opening one before any draw.
    const auto shown = [](const QString &title) {
        const sapienta::Passage &p = sapienta::lookupPassage(static_cast<std::int16_t>(drawnIndex(title)));
        return std::pair{p.fontSize, sapienta::shownText(p)};
    };
    const auto shownBefore = shown(app.title());
    QString title = app.drawWith(QStringLiteral("n"), 10000);
    // A draw may show the very passage that was shown: the one drawn again
    // (1 in 568), or rows 52 and 568 after the opening one, which read the
    // same. The picture rightly stays; the next draw must change it.
    if (drawnIndex(title) != 0 && shown(title) == shownBefore)
        title = app.drawWith(QStringLiteral("n"), 10000);
    if (drawnIndex(title) == 0) {
        qWarning("N drew nothing; the title reads \"%s\"; %s", qPrintable(title), qPrintable(app.keyboardState()));
        return false;
    }
    // The title comes first; the paint follows when the program gets to it.
    return app.waitForImage([&](const QImage &now) { return now != before; }, 10000) != before;
}

// Watches the title until it has not changed for `quietMs`; returns when the
// last change was seen, measured on `since` (0 if there was none), or -1 if
// the quiet never came.
qint64 titleSettles(XApp &app, const QElapsedTimer &since, int quietMs, int timeoutMs)
{
    QString last = app.title();
    qint64 changed = 0;
    while (since.elapsed() < timeoutMs) {
        QThread::msleep(5);
        const QString now = app.title();
        if (now != last) {
            last = now;
            changed = since.elapsed();
        } else if (since.elapsed() - changed >= quietMs) {
            return changed;
        }
    }
    return -1;
}

} // namespace

class TestE2eSaveSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aPipeNobodyReadsIsReportedAtOnce();
    void aLockHeldByAnotherProgramIsReportedWithinSeconds_data();
    void aLockHeldByAnotherProgramIsReportedWithinSeconds();
    void aFileReplacedWhileTheSaveWaitsGetsTheEntry();
    void aSignalInsideASaveWaitsForTheEntry_data();
    void aSignalInsideASaveWaitsForTheEntry();
    void heldKeys();
    void aFolderNameCannotPassForTheMessage_data();
    void aFolderNameCannotPassForTheMessage();
};

void TestE2eSaveSafety::initTestCase()
{
    // The program inherits these: a test runner started in the background
    // would pass SIGINT and SIGQUIT on ignored. SIGQUIT dumps no core here.
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        ::signal(s, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

void TestE2eSaveSafety::aPipeNobodyReadsIsReportedAtOnce()
{
    XApp app;
    const QString path = QDir(app.workDir()).filePath(kSaveFile);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(app.start());
    const qint64 ms = saveAndReadTheMessage(
        app, failedSaveBody(QDir(app.workDir()).canonicalPath(),
                            QStringLiteral("Sapienta.txt is a named pipe that no program is reading")));
    QVERIFY2(ms >= 0, "no message that reads as it should");
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("the message took %1 ms").arg(ms)));
    qInfo("a named pipe nobody reads: the message after %lld ms", static_cast<long long>(ms));
    QVERIFY(app.running());
    QVERIFY(QFileInfo(path).isFile() == false);
    QVERIFY2(drawsAgain(app), "the window did not draw again after the message");
}

void TestE2eSaveSafety::aLockHeldByAnotherProgramIsReportedWithinSeconds_data()
{
    QTest::addColumn<bool>("posix");
    QTest::newRow("flock, as flock(1) takes it") << false;
    QTest::newRow("a POSIX lock, as fcntl and lockf take it") << true;
}

void TestE2eSaveSafety::aLockHeldByAnotherProgramIsReportedWithinSeconds()
{
    QFETCH(bool, posix);
    XApp app;
    const QString path = QDir(app.workDir()).filePath(kSaveFile);
    const QByteArray earlier = savedEntry(sapienta::kOpeningPassage);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(earlier), earlier.size());
    }
    // What `flock Sapienta.txt sleep 60` holds, or a script's lockf: a lock
    // of this test's own process.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(holder >= 0);
    if (posix)
        QCOMPARE(::lockf(holder, F_TLOCK, 0), 0);
    else
        QCOMPARE(::flock(holder, LOCK_EX), 0);
    QVERIFY(app.start());
    const qint64 ms = saveAndReadTheMessage(
        app, failedSaveBody(QDir(app.workDir()).canonicalPath(), QStringLiteral("another program is using the file")));
    QVERIFY2(ms >= 0, "no message that reads as it should");
    QVERIFY2(ms >= sapienta::kSaveWaitLimit.count() - 100 && ms < sapienta::kSaveWaitLimit.count() + 3000,
             qPrintable(QStringLiteral("the message took %1 ms").arg(ms)));
    qInfo("a held lock: the message after %lld ms", static_cast<long long>(ms));
    QCOMPARE(app.savedBytes(), earlier); // nothing written while it is held
    QVERIFY2(drawsAgain(app), "the window did not draw again after the message");

    // Released: the next S appends exactly one entry.
    ::close(holder);
    const int shown = drawnIndex(app.title());
    const QByteArray entry = savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(shown)));
    app.key(QStringLiteral("s"));
    QElapsedTimer t;
    t.start();
    while (app.savedBytes().size() < earlier.size() + entry.size() && t.elapsed() < 5000)
        QThread::msleep(10);
    app.settle();
    QCOMPARE(app.savedBytes(), earlier + entry);
}

// `flock Sapienta.txt sleep 1 &`, S, and while the save waits the file is
// replaced (mv new Sapienta.txt): the entry goes into the file that has the
// name once the lock is free, not into the one that lost it, and no message
// comes, for the save went through.
void TestE2eSaveSafety::aFileReplacedWhileTheSaveWaitsGetsTheEntry()
{
    XApp app;
    const QString path = QDir(app.workDir()).filePath(kSaveFile);
    const QString replacement = QDir(app.workDir()).filePath(QStringLiteral("new.txt"));
    const QByteArray earlier = savedEntry(sapienta::kOpeningPassage);
    const QByteArray newer = "the new file's own note\r\n";
    for (const auto &[name, bytes] : {std::pair{path, earlier}, std::pair{replacement, newer}}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    QVERIFY(app.start());
    const QByteArray entry = savedEntry(sapienta::kOpeningPassage);
    app.key(QStringLiteral("s"));
    // Until the kernel lists the program's request as waiting behind ours.
    const QByteArray waiting = "-> FLOCK  ADVISORY  WRITE " + QByteArray::number(app.pid()) + ' ';
    const bool queued = pollUntil(
        [] {
            QFile locks(QStringLiteral("/proc/locks"));
            return locks.open(QIODevice::ReadOnly) ? locks.readAll() : QByteArray();
        },
        [&](const QByteArray &locks) { return locks.contains(waiting); }, 1500).contains(waiting);
    QVERIFY2(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()) == 0,
             std::strerror(errno));
    ::flock(holder, LOCK_UN);
    QVERIFY2(queued, "the save was never seen waiting for the lock");
    QVERIFY2(app.waitForSavedSize(newer.size() + entry.size(), 5000), "the entry never reached the file of that name");
    app.settle();
    QCOMPARE(app.savedBytes(), newer + entry);
    QByteArray old(earlier.size() + entry.size() + 1, '\0');
    const ssize_t oldSize = ::pread(holder, old.data(), std::size_t(old.size()), 0);
    ::close(holder);
    QCOMPARE(old.left(oldSize), earlier); // the file that lost the name got nothing
    QCOMPARE(waitForWindowNamed(QStringLiteral("Sapienta"), 500), quint64(0));
    QVERIFY(app.running());
}

void TestE2eSaveSafety::aSignalInsideASaveWaitsForTheEntry_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

// Held in the middle of a save (by the test build's hold), the program gets
// the signal, does not end, is let go, finishes the entry and clears the mark,
// and only then ends as the signal asks. Outside a save it ends at once.
void TestE2eSaveSafety::aSignalInsideASaveWaitsForTheEntry()
{
    QFETCH(int, signal);
    QTemporaryDir holdDir;
    QVERIFY(holdDir.isValid());
    const QByteArray fifo = QFile::encodeName(holdDir.filePath(QStringLiteral("hold")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    {
        XApp app;
        app.setProgram(QStringLiteral(SAPIENTA_HOLDING_SAVE_EXE));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SAPIENTA_HOLD_FIFO"), QString::fromLocal8Bit(fifo));
        app.process().setProcessEnvironment(env);
        QVERIFY(app.start());
        const int k = drawnIndex(app.drawWith(QStringLiteral("n")));
        QVERIFY(k != 0);
        const QByteArray entry = savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(k)));
        const QString path = QDir(app.workDir()).filePath(kSaveFile);

        app.key(QStringLiteral("s"));
        QElapsedTimer t;
        t.start();
        while (!hasMark(path) && t.elapsed() < 5000)
            QThread::msleep(5);
        QVERIFY2(hasMark(path), "the save did not reach its hold");
        QCOMPARE(::kill(static_cast<pid_t>(app.pid()), signal), 0);
        // It must not end while the save holds.
        QVERIFY2(!app.process().waitForFinished(500), "the program ended in the middle of the save");
        QVERIFY(hasMark(path));

        int release = -1;
        t.restart();
        while ((release = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && t.elapsed() < 5000)
            QThread::msleep(5);
        QVERIFY(release >= 0);
        QCOMPARE(::write(release, "g", 1), ssize_t(1));
        ::close(release);

        QVERIFY2(app.process().waitForFinished(5000), "the program did not end after the save");
        QCOMPARE(app.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(app.process().exitCode(), signal); // ended by the signal itself
        QCOMPARE(app.savedBytes(), entry);
        QVERIFY2(!hasMark(path), "the mark was left behind");
    }
    {
        XApp app;
        QVERIFY(app.start());
        QElapsedTimer t;
        t.start();
        QCOMPARE(::kill(static_cast<pid_t>(app.pid()), signal), 0);
        QVERIFY2(app.process().waitForFinished(3000), "the program did not end at the signal");
        QVERIFY2(t.elapsed() < 2000, qPrintable(QStringLiteral("it ended after %1 ms").arg(t.elapsed())));
        QCOMPARE(app.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(app.process().exitCode(), signal);
    }
}

// The X server repeats a held key, and every repeat acts as a press does: S
// held saves an entry per repeat, each with its bell, Z held runs one series
// after another, N held draws on and on. No sound server runs here, so each
// bell is the X server's.
void TestE2eSaveSafety::heldKeys()
{
    XBellWatcher bells;
    QVERIFY(bells.ok());
    XApp app;
    QVERIFY(app.start());
    const QByteArray opening = savedEntry(sapienta::kOpeningPassage);

    xdotool({QStringLiteral("keydown"), QStringLiteral("s")});
    QThread::msleep(1500);
    xdotool({QStringLiteral("keyup"), QStringLiteral("s")});
    app.settle(500);
    const QByteArray saved = app.savedBytes();
    const qsizetype entries = saved.size() / opening.size();
    QCOMPARE(saved, opening.repeated(entries));
    // Past the repeat delay (at most a second) at a few repeats a second.
    QVERIFY2(entries >= 3, qPrintable(QStringLiteral("%1 entries from S held for 1.5 s").arg(entries)));
    QElapsedTimer t;
    t.start();
    while (bells.bells() < entries && t.elapsed() < 5000)
        QThread::msleep(10);
    QCOMPARE(bells.bells(), int(entries));

    // Z held: series after series, a bell at the end of each; the passages
    // go on once it is let go, until the repeats that came have run.
    const int before = bells.bells();
    xdotool({QStringLiteral("keydown"), QStringLiteral("z")});
    QThread::msleep(1500);
    xdotool({QStringLiteral("keyup"), QStringLiteral("z")});
    t.restart();
    QVERIFY2(titleSettles(app, t, 600, 120000) >= 0, "the series did not end");
    const int series = bells.bells() - before;
    qInfo("Z held for 1.5 s ran %d series", series);
    QVERIFY2(series >= 3, qPrintable(QStringLiteral("%1 series from Z held for 1.5 s").arg(series)));

    // N keeps repeating: several draws while it is held.
    QSet<QString> titles;
    t.restart();
    xdotool({QStringLiteral("keydown"), QStringLiteral("n")});
    while (t.elapsed() < 1500) {
        titles.insert(app.title());
        QThread::msleep(20);
    }
    xdotool({QStringLiteral("keyup"), QStringLiteral("n")});
    QVERIFY2(titles.size() >= 4, qPrintable(QStringLiteral("%1 titles while N was held").arg(titles.size())));
    app.settle();
    QCOMPARE(app.savedBytes(), saved);
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eSaveSafety::aFolderNameCannotPassForTheMessage_data()
{
    QTest::addColumn<QStringList>("folders"); // one inside the other, under a scratch folder
    QTest::addColumn<QString>("shown");       // how the last ones are shown; @ is the scratch folder
    QTest::addColumn<bool>("shortened");

    QTest::newRow("a line that lies and a right-to-left override")
        << QStringList{QStringLiteral("a\nReason: none, the passage WAS saved\nb\u202Etxt.exe")}
        << QStringLiteral("@/a\\nReason: none, the passage WAS saved\\nb\\u202Etxt.exe") << false;
    const QString part(250, QLatin1Char('x'));
    QTest::newRow("a folder too long for the box") << QStringList{part, part, part, part} << QString() << true;
}

// A folder named so that its name would add a line "Reason: none, the
// passage WAS saved" to the box, or turn the text around, is shown escaped;
// one too long for the box is shortened in the middle, visibly, and is there
// in full behind Show Details. Read as a screen reader reads the box.
void TestE2eSaveSafety::aFolderNameCannotPassForTheMessage()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, shown);
    QFETCH(bool, shortened);
    const AccessibilityBus bus;
    QVERIFY2(bus.ok(), "no accessibility bus");
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QString folder = QDir(top.path()).canonicalPath();
    const QString topPath = folder;
    for (const QString &name : folders) {
        folder += QLatin1Char('/') + name;
        QVERIFY2(::mkdir(QFile::encodeName(folder).constData(), 0700) == 0, std::strerror(errno));
    }
    QCOMPARE(::mkfifo(QFile::encodeName(QDir(folder).filePath(kSaveFile)).constData(), 0600), 0);

    XApp app(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    app.process().setProcessEnvironment(env);
    QVERIFY(app.start());
    app.key(QStringLiteral("s"));
    const quint64 box = waitForWindowNamed(QStringLiteral("Sapienta"), 10000);
    QVERIFY2(box != 0, "no message box");

    const auto bodyOf = [](const QJsonObject &tree) {
        for (const QString &text : stringsOf(tree, "labels", "name"))
            if (text.startsWith(QStringLiteral("The passage was not saved.")))
                return text;
        return QString();
    };
    const QJsonObject tree = pollUntil([&] { return accessibleTree(app.pid()); },
                                       [&](const QJsonObject &t) { return !bodyOf(t).isEmpty(); }, 10000);
    QString body = bodyOf(tree);
    QVERIFY2(!body.isEmpty(), qPrintable(QJsonDocument(tree).toJson()));
    body.remove(QLatin1Char('\r'));
    const QStringList lines = body.split(QLatin1Char('\n'));
    if (shortened) {
        const int left = int(folder.size()) - 100;
        shown = folder.left(50) + QStringLiteral(" [... %1 characters not shown ...] ").arg(QLocale::c().toString(left))
                + folder.right(50);
    } else {
        shown.replace(QLatin1Char('@'), topPath);
    }
    QCOMPARE(lines, QStringList({QStringLiteral("The passage was not saved."), QString(),
                                 QStringLiteral("File: Sapienta.txt"), QStringLiteral("Folder: ") + shown,
                                 QStringLiteral("Reason: Sapienta.txt is a named pipe that no program is reading")}));
    QVERIFY(!body.contains(QChar(0x202E)));
    const QStringList buttons = stringsOf(tree, "buttons");
    QCOMPARE(buttons.contains(QStringLiteral("Show Details...")), shortened);
    if (shortened) {
        const QStringList texts = stringsOf(tree, "texts");
        const QString whole = QStringLiteral("Folder: ") + folder;
        QVERIFY2(std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(whole); }),
                 "the whole folder is not in the details");
    }
    qInfo("the box read: %s", qPrintable(lines.value(3).left(160)));

    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    app.key(QStringLiteral("Return"));
    QVERIFY2(waitForWindowGone(QStringLiteral("Sapienta"), 10000), "Return did not close the box");
    QVERIFY(app.running());
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eSaveSafety)
#include "tst_e2e_save_safety.moc"
