// Hard kills: the program is killed (SIGKILL) at random moments while it saves
// as fast as keys come, again and again into the same file. The file must hold
// whole entries only, every time, but for one case: a kill that stops the
// kernel between two pages of an entry's write leaves part of it, and the
// save's pending mark on the file. Then everything before the mark must be
// whole, and the next save (the next run's) must take the part back.
//   SAPIENTA_KILLS     number of kills (30 unless told)
//   SAPIENTA_E2E_SEED  replays the moments and keys of a run
#include "reliability.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <sys/xattr.h>

using namespace sapienta::e2e;

namespace {
// The interrupted save's pending mark: where its entry began, and for each
// page boundary inside the entry, how much of it lies before the boundary and
// the first 128 bits of those bytes' SHA-256 (hex).
struct Pending {
    qint64 start = -1;
    QMap<qint64, QByteArray> tears;
};

Pending pendingMark(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const ssize_t size = ::getxattr(name.constData(), "user.sapienta.pending", nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray value(size, '\0');
    if (::getxattr(name.constData(), "user.sapienta.pending", value.data(), std::size_t(size)) != size)
        return {};
    const QList<QByteArray> fields = value.split(' ');
    Pending p;
    p.start = fields.value(0).toLongLong();
    for (qsizetype i = 2; i < fields.size(); ++i)
        p.tears.insert(fields[i].split(':').value(0).toLongLong(), fields[i].split(':').value(1));
    return p;
}

// A torn part is what a kill between two pages leaves: it ends at a page
// boundary the mark names, with the bytes the mark names there.
bool tornAsMarked(const QByteArray &bytes, const Pending &mark)
{
    const QByteArray part = bytes.mid(mark.start);
    return mark.tears.contains(part.size())
           && QCryptographicHash::hash(part, QCryptographicHash::Sha256).left(16).toHex() == mark.tears[part.size()];
}
} // namespace

class TestE2eKill : public QObject {
    Q_OBJECT
private slots:
    void checkerRejectsTornEntries();
    void killedWhileSavingLeavesWholeEntries();
};

// The check below is only as good as its parser: every cut that is not an
// entry boundary, and every changed byte, must be found.
void TestE2eKill::checkerRejectsTornEntries()
{
    // The opening entry, the empty label of Previous, the last row.
    const QList<QByteArray> entries{savedEntry(sapienta::kOpeningPassage), QByteArrayLiteral("\r\n\r\n\r\n"),
                                    savedEntry(sapienta::allPassages().back())};
    QByteArray file;
    QList<qsizetype> boundaries{0};
    for (const QByteArray &entry : entries) {
        file += entry;
        boundaries << file.size();
    }
    QString error;
    QCOMPARE(countWholeEntries(file, &error), 3);
    for (qsizetype cut = 0; cut <= file.size(); ++cut) {
        const int n = countWholeEntries(file.left(cut), &error);
        if (boundaries.contains(cut))
            QCOMPARE(n, int(boundaries.indexOf(cut)));
        else
            QVERIFY2(n < 0, qPrintable(QStringLiteral("a cut at byte %1 passed").arg(cut)));
    }
    for (qsizetype at = 0; at < file.size(); at += 7) {
        QByteArray changed = file;
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        QVERIFY2(countWholeEntries(changed, &error) < 0,
                 qPrintable(QStringLiteral("a changed byte %1 passed").arg(at)));
    }
}

void TestE2eKill::killedWhileSavingLeavesWholeEntries()
{
    const long kills = envCount("SAPIENTA_KILLS", 30);
    QRandomGenerator rng(testSeed());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Sapienta.txt"));
    auto fileSize = [&] { return QFileInfo(path).exists() ? QFileInfo(path).size() : qint64(0); };

    int entries = 0;
    long keptRunning = 0;
    int tornAndMarked = 0;
    for (long i = 0; i < kills; ++i) {
        XApp app(dir.path());
        QVERIFY2(app.start(), "the program did not open its window");
        const qint64 sizeAtStart = fileSize();

        // Mostly S; draws and Previous between so the entries differ, and the
        // empty label of Previous before a second draw now and then.
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")};
        for (int k = 0; k < 1500; ++k) {
            const quint32 r = rng.bounded(20u);
            args << (r < 14 ? QStringLiteral("s") : r < 18 ? QStringLiteral("n") : QStringLiteral("BackSpace"));
        }
        QProcess keys;
        keys.start(QStringLiteral("xdotool"), args);
        QVERIFY(keys.waitForStarted());

        // Once saves are under way, a random moment.
        QElapsedTimer t;
        t.start();
        while (fileSize() == sizeAtStart && t.elapsed() < 10000)
            QThread::msleep(1);
        QVERIFY2(fileSize() > sizeAtStart, "no save reached the file");
        QThread::usleep(rng.bounded(300000u));
        const qint64 sizeBeforeKill = fileSize();
        QThread::usleep(2000);
        if (fileSize() != sizeBeforeKill)
            ++keptRunning; // still saving when the signal went out
        QCOMPARE(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
        QVERIFY(app.process().waitForFinished(5000));
        // Killed, not ended by itself: the signal came while it ran.
        QCOMPARE(app.process().exitStatus(), QProcess::CrashExit);
        keys.kill();
        keys.waitForFinished(3000);
        // xdotool killed between a key's press and release leaves it held down.
        xdotool({QStringLiteral("keyup"), QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("BackSpace")});

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QString error;
        int n = countWholeEntries(bytes, &error);
        if (n < 0) {
            const Pending mark = pendingMark(path);
            QVERIFY2(mark.start >= 0 && mark.start < bytes.size(),
                     qPrintable(QStringLiteral("after kill %1, unmarked: %2").arg(i + 1).arg(error)));
            QVERIFY2(tornAsMarked(bytes, mark),
                     qPrintable(QStringLiteral("after kill %1, the part past the mark is not as marked").arg(i + 1)));
            n = countWholeEntries(bytes.left(mark.start), &error);
            QVERIFY2(n >= 0, qPrintable(QStringLiteral("after kill %1, before the mark: %2").arg(i + 1).arg(error)));
            ++tornAndMarked;
        }
        QVERIFY(n > entries);
        entries = n;
    }
    // One more run saves once: whatever a kill left is gone, the rest stays.
    {
        XApp app(dir.path());
        QVERIFY(app.start());
        // Esc comes after the save in the key queue: the save is through when it ends.
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("s"), QStringLiteral("Escape")});
        QCOMPARE(app.waitForExit(), 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString error;
        const int n = countWholeEntries(f.readAll(), &error);
        QVERIFY2(n == entries + 1, qPrintable(QStringLiteral("%1 entries after the last save, %2 before; %3")
                                                   .arg(n).arg(entries).arg(error)));
        QCOMPARE(pendingMark(path).start, qint64(-1));
    }
    qInfo("%ld kills survived; %d whole entries, %lld bytes; %ld kills came while the file was growing; "
          "%d left a marked part entry, taken back by the next save",
          kills, entries, static_cast<long long>(fileSize()), keptRunning, tornAndMarked);
}

QTEST_MAIN(TestE2eKill)
#include "tst_e2e_kill.moc"
