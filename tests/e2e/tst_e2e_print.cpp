// sapienta --print as a terminal, a pipe, a file, a shell start-up file or a
// cron job meet it: the built program run with no display at all (env -i),
// its stdout a pipe, a pseudo-terminal of a given width, a file, /dev/full or
// a pipe nobody reads. What it prints is checked against the catalogue's own
// data file, not against the program's code.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The catalogue's rows, read from the generated data file, in both forms the
// program prints them through a pipe: UTF-8, and ASCII (no-break space as a blank).
struct Row {
    int number = 0;
    QString citation;
    QString text;
};

std::vector<Row> catalogueRows()
{
    QFile file(QStringLiteral(SAPIENTA_CATALOGUE_DATA));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", SAPIENTA_CATALOGUE_DATA);
    static const QRegularExpression row(QStringLiteral(R"re(^ROW\((\d+), (\d+), u"([^"]*)", u"([^"]*)"\)$)re"));
    std::vector<Row> rows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = row.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        // The only escape the data file uses.
        const auto unescape = [](QString s) { return s.replace(QStringLiteral("\\u00A0"), QStringLiteral("\u00A0")); };
        rows.push_back({m.captured(1).toInt(), unescape(m.captured(3)), unescape(m.captured(4))});
    }
    return rows;
}

QByteArray inAscii(const QString &s)
{
    QString copy = s;
    return copy.replace(QChar(0x00A0), QLatin1Char(' ')).toLatin1();
}

// What a pipe gets for each row, and which row that is.
std::map<QByteArray, int> printedRows(bool utf8)
{
    std::map<QByteArray, int> printed;
    for (const Row &row : catalogueRows()) {
        const QByteArray citation = utf8 ? row.citation.toUtf8() : inAscii(row.citation);
        const QByteArray text = utf8 ? row.text.toUtf8() : inAscii(row.text);
        printed[citation + "\n\n" + text + "\n"] = row.number;
    }
    return printed;
}

// A row's words, however they are wrapped.
QString words(const QString &s)
{
    return s.simplified();
}

struct Result {
    QByteArray out;
    QByteArray err;
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;
};

enum class Stdout { Pipe, Given };

// One run of the program, started at once and finished by finish(), so
// that several can run side by side.
class Run {
public:
    // The environment is exactly env (as env -i would leave it); stdoutFd is
    // the child's stdout when given, -2 for a closed one; else a pipe read here.
    // The program users run unless another is named.
    Run(const QStringList &arguments, const QStringList &env, int stdoutFd = -1,
        const char *program = SAPIENTA_EXE)
    {
        int errPipe[2];
        int outPipe[2] = {-1, -1};
        if (pipe2(errPipe, O_CLOEXEC) != 0 || (stdoutFd == -1 && pipe2(outPipe, O_CLOEXEC) != 0))
            qFatal("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd == -2)
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        else
            posix_spawn_file_actions_adddup2(&actions, stdoutFd == -1 ? outPipe[1] : stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        std::vector<std::string> strings{program};
        for (const QString &a : arguments)
            strings.push_back(a.toStdString());
        const std::size_t argc = strings.size();
        for (const QString &e : env)
            strings.push_back(e.toStdString());
        std::vector<char *> argv, envp;
        for (std::size_t i = 0; i < strings.size(); ++i)
            (i < argc ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), envp.data()) != 0)
            qFatal("cannot start %s", program);
        posix_spawn_file_actions_destroy(&actions);
        close(errPipe[1]);
        m_err = errPipe[0];
        if (outPipe[1] >= 0)
            close(outPipe[1]);
        m_out = outPipe[0];
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Reads what it wrote until it ends (at most 10 s), and its status.
    Result finish()
    {
        Result r;
        readAll({{m_out, &r.out}, {m_err, &r.err}});
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            qFatal("waitpid");
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return r;
    }

    // Reads the given descriptors to their end (EOF, or EIO on a terminal
    // whose other side is gone) and closes them.
    static void readAll(std::vector<std::pair<int, QByteArray *>> sources)
    {
        std::erase_if(sources, [](const auto &s) { return s.first < 0; });
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 10000;
        while (!sources.empty() && QDateTime::currentMSecsSinceEpoch() < deadline) {
            std::vector<pollfd> fds;
            for (const auto &s : sources)
                fds.push_back({s.first, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 100) < 0)
                continue;
            for (std::size_t i = fds.size(); i-- > 0;) {
                if (fds[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sources[i].second->append(buffer, n);
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        for (const auto &s : sources)
            close(s.first);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

Result runOnce(const QStringList &arguments, const QStringList &env, int stdoutFd = -1,
               const char *program = SAPIENTA_EXE)
{
    Run run(arguments, env, stdoutFd, program);
    return run.finish();
}

// Runs count times, batch at a time side by side.
std::vector<Result> runMany(int count, const QStringList &env)
{
    constexpr int kBatch = 8;
    std::vector<Result> results;
    while (static_cast<int>(results.size()) < count) {
        std::vector<std::unique_ptr<Run>> batch;
        for (int i = 0; i < kBatch && static_cast<int>(results.size() + batch.size()) < count; ++i)
            batch.push_back(std::make_unique<Run>(QStringList{QStringLiteral("--print")}, env));
        for (const auto &run : batch)
            results.push_back(run->finish());
    }
    return results;
}

QString describe(const Result &r)
{
    return QStringLiteral("status %1, signal %2\nstdout:\n%3\nstderr:\n%4")
        .arg(r.status).arg(r.signal).arg(QString::fromUtf8(r.out), QString::fromUtf8(r.err));
}

// Columns of a line of UTF-8: one per character (the catalogue has no wide ones).
int columns(const QByteArray &line)
{
    return static_cast<int>(QString::fromUtf8(line).size());
}

} // namespace

class TestE2ePrint : public QObject {
    Q_OBJECT
private slots:
    void twoHundredCallsGiveCatalogueRows();
    void locale_data();
    void locale();
    void terminalWidth_data();
    void terminalWidth();
    void aFileGetsOneLinePerParagraph();
    void writeFailures_data();
    void writeFailures();
    void aPipeClosedAfterTheFirstByte();
    void loadsNoToolkit();
    void theWindowsProgramPrintsToo_data();
    void theWindowsProgramPrintsToo();
};

void TestE2ePrint::twoHundredCallsGiveCatalogueRows()
{
    // No environment at all: no display, no locale (so ASCII), no terminal.
    const std::map<QByteArray, int> printed = printedRows(false);
    QCOMPARE(printed.size(), std::size_t(567));
    std::set<int> seen;
    for (const Result &r : runMany(200, {})) {
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(describe(r)));
        const auto row = printed.find(r.out);
        QVERIFY2(row != printed.end(), qPrintable("not a row of the catalogue:\n" + describe(r)));
        seen.insert(row->second);
    }
    qInfo("%zu different rows", seen.size());
    // 200 draws out of 568 give about 169 different rows; 150 or fewer
    // happens about once in 30 000 runs of a well-seeded draw.
    QVERIFY2(seen.size() >= 150, qPrintable(QStringLiteral("only %1 different rows").arg(seen.size())));
}

void TestE2ePrint::locale_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << false;
    QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << true;
    QTest::newRow("LC_ALL=C.UTF-8 over LANG=C") << QStringList{"LANG=C", "LC_ALL=C.UTF-8"} << true;
    QTest::newRow("LC_ALL=C over LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8", "LC_ALL=C"} << false;
    QTest::newRow("LC_CTYPE=C.UTF-8 alone") << QStringList{"LC_CTYPE=C.UTF-8"} << true;
    // Not installed: the C locale stands, and with it ASCII.
    QTest::newRow("a UTF-8 locale that is not installed") << QStringList{"LANG=xx_NOWHERE.UTF-8"} << false;
}

void TestE2ePrint::locale()
{
    QFETCH(QStringList, env);
    QFETCH(bool, utf8);
    const std::map<QByteArray, int> printed = printedRows(utf8);
    for (const Result &r : runMany(8, env)) {
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(describe(r)));
        QVERIFY2(printed.count(r.out) == 1, qPrintable("not a row as this locale prints it:\n" + describe(r)));
        if (!utf8)
            for (const char c : r.out)
                QVERIFY2(static_cast<unsigned char>(c) < 0x80, qPrintable("not ASCII:\n" + describe(r)));
    }
}

void TestE2ePrint::terminalWidth_data()
{
    QTest::addColumn<int>("width");   // the pseudo-terminal's columns
    QTest::addColumn<int>("wrapsAt"); // no line longer than this
    QTest::addColumn<QStringList>("env");
    QTest::newRow("40 columns") << 40 << 40 << QStringList{"LANG=C.UTF-8"};
    QTest::newRow("200 columns: 80") << 200 << 80 << QStringList{"LANG=C.UTF-8"};
    QTest::newRow("40 columns, no locale") << 40 << 40 << QStringList{};
    QTest::newRow("a terminal that tells no width: 80") << 0 << 80 << QStringList{"LANG=C.UTF-8"};
}

void TestE2ePrint::terminalWidth()
{
    QFETCH(int, width);
    QFETCH(int, wrapsAt);
    QFETCH(QStringList, env);
    std::map<QString, QString> rowsByWords; // the citation's words + the text's
    for (const Row &row : catalogueRows())
        rowsByWords[words(row.citation)] += words(row.text) + QLatin1Char('\n');

    int longest = 0;
    for (int i = 0; i < 24; ++i) {
        int master = -1;
        int slave = -1;
        winsize size{};
        size.ws_col = static_cast<unsigned short>(width);
        size.ws_row = 24;
        QVERIFY(openpty(&master, &slave, nullptr, nullptr, &size) == 0);
        Run run({QStringLiteral("--print")}, env, slave);
        close(slave);
        QByteArray shown;
        Run::readAll({{master, &shown}});
        Result r = run.finish();
        r.out = shown.replace("\r\n", "\n"); // the terminal's own line ends
        QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(describe(r)));
        QVERIFY2(r.out.endsWith('\n') && !r.out.endsWith("\n\n"), qPrintable(describe(r)));

        const QList<QByteArray> lines = r.out.chopped(1).split('\n');
        const qsizetype blank = lines.indexOf(QByteArray());
        QVERIFY2(blank > 0 && blank + 1 < lines.size() && lines.count(QByteArray()) == 1, qPrintable(describe(r)));
        for (const QByteArray &line : lines) {
            QVERIFY2(columns(line) <= wrapsAt, qPrintable(QStringLiteral("a line of %1 columns:\n").arg(columns(line))
                                                            + describe(r)));
            longest = std::max(longest, columns(line));
        }
        // Its words are a row's, citation and text, in order.
        const QString citation = words(QString::fromUtf8(lines.mid(0, blank).join(' ')).replace(QChar(0xA0), ' '));
        const QString text = words(QString::fromUtf8(lines.mid(blank + 1).join(' ')));
        bool found = false;
        for (const auto &[rowCitation, rowTexts] : rowsByWords)
            if (QString(rowCitation).replace(QChar(0xA0), ' ') == citation)
                found = found || rowTexts.split('\n').contains(text);
        QVERIFY2(found, qPrintable("not a row of the catalogue:\n" + describe(r)));
    }
    // Most passages are longer than a line: the lines reach near the width.
    QVERIFY2(longest > wrapsAt - 10, qPrintable(QStringLiteral("the longest line has %1 columns").arg(longest)));
}

void TestE2ePrint::aFileGetsOneLinePerParagraph()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("passage.txt")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const Result r = runOnce({QStringLiteral("--print")}, {QStringLiteral("LANG=C.UTF-8")}, file.handle());
    QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(describe(r)));
    file.seek(0);
    const QByteArray written = file.readAll();
    QVERIFY2(printedRows(true).count(written) == 1, written.constData());
}

void TestE2ePrint::writeFailures_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << QStringLiteral("No space left on device");
    QTest::newRow("a pipe nobody reads") << QStringLiteral("closed pipe") << QStringLiteral("Broken pipe");
    QTest::newRow("no standard output") << QStringLiteral("closed") << QStringLiteral("Bad file descriptor");
}

void TestE2ePrint::writeFailures()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);
    int fd = -1;
    if (where == QLatin1String("/dev/full")) {
        fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (where == QLatin1String("closed pipe")) {
        int ends[2];
        QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
        close(ends[0]); // the reader is gone before the program writes
        fd = ends[1];
    } else {
        fd = -2;
    }
    QVERIFY(fd != -1);
    const Result r = runOnce({QStringLiteral("--print")}, {}, fd);
    if (fd >= 0)
        close(fd);
    QVERIFY2(r.signal == 0 && r.status == 1, qPrintable(describe(r)));
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("sapienta: cannot write the passage to standard output: ") + reason + '\n');
}

void TestE2ePrint::aPipeClosedAfterTheFirstByte()
{
    // `sapienta --print | head -c 1` in a shell: the program has usually
    // written all before head goes, but never dies of SIGPIPE when it has not.
    for (int i = 0; i < 8; ++i) {
        int ends[2];
        QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
        Run run({QStringLiteral("--print")}, {}, ends[1]);
        close(ends[1]);
        char first = 0;
        QCOMPARE(read(ends[0], &first, 1), ssize_t(1));
        close(ends[0]);
        const Result r = run.finish();
        QCOMPARE(first, 'P');
        QVERIFY2(r.signal == 0, qPrintable(describe(r)));
        QVERIFY2((r.status == 0 && r.err.isEmpty())
                     || (r.status == 1 && r.err == "sapienta: cannot write the passage to standard output: Broken pipe\n"),
                 qPrintable(describe(r)));
    }
}

void TestE2ePrint::loadsNoToolkit()
{
    // With a display named and a platform asked for, the loader's own list of
    // the files it opens: no Qt library among them, let alone a plugin, and
    // no display was needed.
    const Result r = runOnce({QStringLiteral("--print")},
                             {"LD_DEBUG=files", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=xcb"});
    QVERIFY2(r.status == 0 && r.signal == 0, qPrintable(describe(r)));
    QVERIFY2(r.err.contains("file=libc.so"), "LD_DEBUG=files listed nothing");
    for (const char *library : {"libQt6", "/plugins/", "libxcb", "libwayland-client"})
        QVERIFY2(!r.err.contains(library), library);
#ifdef SAPIENTA_LAUNCHER_STATIC_CXX_RUNTIME
    // Nor the C++ runtime's library, whose symbols the window's start would
    // pay to look up twice.
    QVERIFY2(!r.err.contains("libstdc++"), "libstdc++.so is loaded");
#endif
    QVERIFY2(printedRows(false).count(r.out) == 1, qPrintable(describe(r)));
}

void TestE2ePrint::theWindowsProgramPrintsToo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("direct");
    // Only a bare --print is answered by the program users run; its other
    // spellings go on to the window's program, which prints the same way.
    QTest::newRow("--print --print") << QStringList{"--print", "--print"} << false;
    QTest::newRow("-print") << QStringList{"-print"} << false;
    QTest::newRow("--print -- (no argument after)") << QStringList{"--print", "--"} << false;
    // The window's program run by itself.
    QTest::newRow("the window's program, --print") << QStringList{"--print"} << true;
}

void TestE2ePrint::theWindowsProgramPrintsToo()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, direct);
    const Result r = runOnce(arguments, {"LD_DEBUG=files"}, -1, direct ? SAPIENTA_WINDOW_EXE : SAPIENTA_EXE);
    QVERIFY2(r.status == 0 && r.signal == 0, qPrintable(describe(r)));
    // It was the window's program that answered: it loads the toolkit.
    QVERIFY2(r.err.contains("file=libQt6Core.so"), qPrintable(QString::fromUtf8(r.err.left(2000))));
    QVERIFY2(!r.err.contains("/plugins/"), "a Qt plugin is loaded");
    QVERIFY2(printedRows(false).count(r.out) == 1, qPrintable(describe(r)));
}

QTEST_APPLESS_MAIN(TestE2ePrint)
#include "tst_e2e_print.moc"
