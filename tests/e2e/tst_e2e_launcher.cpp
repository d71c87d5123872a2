// The program users run and the window's program it hands the command line
// to: the window is the very process that was launched (its pid, what a
// desktop's startup notification and a launcher wait on), with the arguments
// and the environment it was given, argv[0] included; a copy laid out as an
// install is, anywhere, works; and without its window's program it says so
// on one line.
#include "xapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using sapienta::e2e::XApp;

namespace {

QByteArray readProc(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program users run and the window's program, copied into a folder laid
// out as an install under a prefix is: bin/ and libexec/sapienta/.
struct Install {
    QTemporaryDir dir;
    QString launcher = dir.filePath(QStringLiteral("bin/sapienta"));
    QString window = dir.filePath(QStringLiteral("libexec/sapienta/sapienta"));

    bool make()
    {
        for (const auto &[from, to] : {std::pair{XApp::exe(), launcher},
                                       std::pair{QStringLiteral(SAPIENTA_WINDOW_EXE), window}}) {
            if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)
                || !QFile::setPermissions(to, QFile::permissions(from)))
                return false;
        }
        return true;
    }
};

struct Ran {
    QByteArray out;
    QByteArray err;
    int status = -1;
};

Ran runProgram(const QString &program, const QStringList &arguments)
{
    QProcess p;
    // No display: whatever runs must not need one.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.readAllStandardOutput(), p.readAllStandardError(),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

} // namespace

class TestE2eLauncher : public QObject {
    Q_OBJECT
private slots:
    void theWindowIsTheLaunchedProcess();
    void anInstalledCopy_data();
    void anInstalledCopy();
};

void TestE2eLauncher::theWindowIsTheLaunchedProcess()
{
    // Started by another name (a link), as a user's own alias would be: the
    // window's class and the process's arguments are what was typed.
    QTemporaryDir links;
    const QString alias = links.filePath(QStringLiteral("proverbs"));
    QVERIFY(QFile::link(XApp::exe(), alias));
    XApp app;
    app.setProgram(alias);
    app.setEnvironment(QStringLiteral("SAPIENTA_LAUNCH_MARK"), QStringLiteral("kept across the exec"));
    // start() finds the window by the pid QProcess started (_NET_WM_PID).
    QVERIFY(app.start());
    const qint64 pid = app.pid();

    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
             QFileInfo(QStringLiteral(SAPIENTA_WINDOW_EXE)).canonicalFilePath());
    QCOMPARE(readProc(pid, "cmdline"), QFile::encodeName(alias) + '\0');
    // ps, pgrep -x and killall see the name they always saw.
    QCOMPARE(readProc(pid, "comm"), QByteArray("sapienta\n"));
    QVERIFY(readProc(pid, "environ").split('\0').contains("SAPIENTA_LAUNCH_MARK=kept across the exec"));
    const QString wmClass = sapienta::e2e::run(QStringLiteral("xprop"),
                                               {QStringLiteral("-id"), QString::number(app.window()),
                                                QStringLiteral("WM_CLASS")});
    QCOMPARE(wmClass.trimmed(), QStringLiteral("WM_CLASS(STRING) = \"proverbs\", \"Sapienta\""));

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eLauncher::anInstalledCopy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("windowProgram"); // "there", "missing", "not executable"
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QByteArray>("stdoutStarts");
    QTest::addColumn<QString>("error"); // after "cannot start the window's program PATH: "
    QTest::addColumn<int>("status");

    // --version is answered by the window's program alone: it ran.
    QTest::newRow("--version") << QStringList{"--version"} << "there" << false << QByteArray("sapienta 1.0.0\n")
                               << QString() << 0;
    QTest::newRow("--version, through a link elsewhere")
        << QStringList{"--version"} << "there" << true << QByteArray("sapienta 1.0.0\n") << QString() << 0;
    QTest::newRow("an unknown option, the window's parser answers")
        << QStringList{"--nonesuch"} << "there" << false << QByteArray() << QString() << 1;
    // A bare --print needs nothing but the program users run.
    QTest::newRow("--print, no window's program") << QStringList{"--print"} << "missing" << false
                                                  << QByteArray("Proverbs ") << QString() << 0;
    QTest::newRow("--version, no window's program")
        << QStringList{"--version"} << "missing" << false << QByteArray() << "No such file or directory" << 1;
    QTest::newRow("no arguments, no window's program")
        << QStringList{} << "missing" << false << QByteArray() << "No such file or directory" << 1;
    QTest::newRow("--print --print, no window's program")
        << QStringList{"--print", "--print"} << "missing" << false << QByteArray() << "No such file or directory"
        << 1;
    QTest::newRow("--help, the window's program not executable")
        << QStringList{"--help"} << "not executable" << true << QByteArray() << "Permission denied" << 1;
}

void TestE2eLauncher::anInstalledCopy()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, windowProgram);
    QFETCH(bool, throughLink);
    QFETCH(QByteArray, stdoutStarts);
    QFETCH(QString, error);
    QFETCH(int, status);

    Install install;
    QVERIFY(install.dir.isValid());
    QVERIFY(install.make());
    if (windowProgram == QLatin1String("missing"))
        QVERIFY(QFile::remove(install.window));
    else if (windowProgram == QLatin1String("not executable"))
        QVERIFY(QFile::setPermissions(install.window, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QString program = install.launcher;
    QTemporaryDir links;
    if (throughLink) {
        program = links.filePath(QStringLiteral("sapienta"));
        QVERIFY(QFile::link(install.launcher, program));
    }

    const Ran r = runProgram(program, arguments);
    const QString describe = QStringLiteral("status %1\nstdout: %2\nstderr: %3")
                                 .arg(r.status).arg(QString::fromUtf8(r.out), QString::fromUtf8(r.err));
    QVERIFY2(r.status == status, qPrintable(describe));
    QVERIFY2(r.out.startsWith(stdoutStarts) && (!stdoutStarts.isEmpty() || r.out.isEmpty()), qPrintable(describe));
    if (!error.isEmpty()) {
        // One line that names the file looked for, at its plain path.
        const QByteArray line = "sapienta: cannot start the window's program "
                                + QFile::encodeName(QDir(QFileInfo(install.window).path()).canonicalPath())
                                + "/sapienta: "
                                + error.toUtf8() + "\n";
        QCOMPARE(r.err, line);
    } else if (status == 0) {
        QVERIFY2(r.err.isEmpty(), qPrintable(describe));
    } else {
        QVERIFY2(r.err.startsWith("sapienta: unknown option '--nonesuch'") && r.err.count('\n') == 1,
                 qPrintable(describe));
    }
}

QTEST_MAIN(TestE2eLauncher)
#include "tst_e2e_launcher.moc"
