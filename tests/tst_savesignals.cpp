// Signals that arrive while a save runs: those that ask the program to end
// wait until the entry is on disk and its mark is gone, then do what they
// would have done.
#include "savefile/savedpassagesfile.h"
#include "support/savefiletest.h"

#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace sapienta;
using namespace sapienta::test;

class TestSaveSignals : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aSignalInsideASaveTakesEffectAfterIt_data();
    void aSignalInsideASaveTakesEffectAfterIt();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestSaveSignals::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestSaveSignals::cleanup()
{
    m_folder.reset();
}

// SIGTERM, SIGHUP, SIGINT and SIGQUIT that arrive while a save holds its mark
// wait until the entry is on disk and the mark is gone, then do what they
// would have done.
void TestSaveSignals::aSignalInsideASaveTakesEffectAfterIt_data()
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

void TestSaveSignals::aSignalInsideASaveTakesEffectAfterIt()
{
    QFETCH(int, signal);
    QFETCH(SignalTo, to);
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QVERIFY(writeAll("Sapienta.txt", kEarlier));
    const QByteArray entry = entryOf(kOpeningText);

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

QTEST_GUILESS_MAIN(TestSaveSignals)
#include "tst_savesignals.moc"
