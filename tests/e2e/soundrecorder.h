#pragma once
// What a sound server of the test's own played (with-pulseaudio.sh): parec
// records the monitor of its null sink, sox tells sound from silence and
// the pitch. SAPIENTA_PAREC and SAPIENTA_SOX name the two programs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

namespace sapienta::e2e {

constexpr int kRate = 44100;
constexpr int kBytesPerSecond = kRate * 2 * 2; // s16le, stereo
// A window long enough for any sound that comes "within a second".
constexpr int kSilenceWindowMs = 1000;

struct Level {
    double maximum = -1; // of the absolute amplitude, 0..1; -1: sox said nothing
    double rms = -1;
    double frequency = -1; // sox's rough estimate, Hz
    bool sound() const { return maximum > 0.02 && rms > 0.001; }
    // The null sink mixes digital zeros when nothing plays.
    bool silence() const { return maximum >= 0 && maximum < 0.0005; }
};

inline QString describe(const Level &l)
{
    return QStringLiteral("max %1, RMS %2, rough frequency %3 Hz").arg(l.maximum).arg(l.rms).arg(l.frequency);
}

// What `sox ... -n stat` says of raw recorded samples.
inline Level soxLevel(const QByteArray &samples)
{
    QTemporaryFile file;
    if (samples.isEmpty() || !file.open())
        return {};
    file.write(samples);
    file.flush();
    QProcess sox;
    sox.start(QStringLiteral(SAPIENTA_SOX),
              {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(kRate),
               QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
               QStringLiteral("-c"), QStringLiteral("2"), file.fileName(), QStringLiteral("-n"),
               QStringLiteral("remix"), QStringLiteral("-"), QStringLiteral("stat")});
    if (!sox.waitForFinished(10000))
        return {};
    const QString out = QString::fromUtf8(sox.readAllStandardError());
    auto value = [&](const QString &name) {
        const QRegularExpression re(QStringLiteral("^%1:\\s*(\\S+)").arg(name), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(out);
        bool ok = false;
        const double v = m.hasMatch() ? m.captured(1).toDouble(&ok) : -1;
        return ok ? v : -1.0;
    };
    return {value(QStringLiteral("Maximum amplitude")), value(QStringLiteral("RMS\\s+amplitude")),
            value(QStringLiteral("Rough\\s+frequency"))};
}

// parec on the sink's monitor, for the whole test: every sample the sink
// played, as it plays. parec writes to a file by itself, so what the test
// does meanwhile never holds the recording back, and the file's size says
// where "now" is in it.
class Recorder {
public:
    bool start()
    {
        const QByteArray sink = qgetenv("PULSE_SINK");
        if (sink.isEmpty() || !m_dir.isValid())
            return false;
        m_file.setFileName(m_dir.filePath(QStringLiteral("monitor.raw")));
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start(QStringLiteral(SAPIENTA_PAREC),
                     {QStringLiteral("--device=%1.monitor").arg(QString::fromUtf8(sink)), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), m_file.fileName()});
        if (!m_proc.waitForStarted(5000))
            return false;
        // Live once samples flow.
        QElapsedTimer t;
        t.start();
        while (mark() < kBytesPerSecond / 20 && t.elapsed() < 5000)
            QThread::msleep(20);
        return mark() >= kBytesPerSecond / 20 && m_file.open(QIODevice::ReadOnly);
    }

    ~Recorder()
    {
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }

    // Where the samples from now on begin.
    qsizetype mark() const { return static_cast<qsizetype>(QFileInfo(m_file.fileName()).size()) & ~qsizetype{3}; }

    QByteArray since(qsizetype from)
    {
        m_file.seek(from);
        return m_file.read(mark() - from);
    }

    // Waits up to `ms` from `started` for sound after the mark. Returns the
    // sound's level, or the level of what came (silence or nothing).
    Level waitForSound(qsizetype from, const QElapsedTimer &started, int ms)
    {
        while (true) {
            QThread::msleep(50);
            const Level level = soxLevel(since(from));
            if (level.sound() || started.elapsed() >= ms)
                return level;
        }
    }

    // Waits until the last tenth of a second was silent: a sound has ended.
    bool waitForQuiet(int ms)
    {
        QElapsedTimer t;
        t.start();
        const qsizetype from = mark();
        while (t.elapsed() < ms) {
            QThread::msleep(50);
            const QByteArray played = since(from);
            if (played.size() >= kBytesPerSecond / 10 && soxLevel(played.right(kBytesPerSecond / 10)).silence())
                return true;
        }
        return false;
    }

    // Everything recorded from the mark until `ms` after `started`.
    Level levelUntil(qsizetype from, const QElapsedTimer &started, int ms)
    {
        while (started.elapsed() < ms)
            QThread::msleep(50);
        // What played until then may still be on its way from the server.
        QThread::msleep(100);
        return soxLevel(since(from));
    }

private:
    QTemporaryDir m_dir;
    QFile m_file;
    QProcess m_proc;
};

// A sound theme of its own whose "bell" is a pure 1 kHz tone of 0.3 s,
// found the way every theme is, under dataDir/sounds (XDG_DATA_HOME).
inline bool makeToneTheme(const QString &dataDir, const QString &name)
{
    const QString theme = dataDir + QStringLiteral("/sounds/") + name;
    if (!QDir().mkpath(theme + QStringLiteral("/stereo")))
        return false;
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    index.write("[Sound Theme]\nName=Test tone\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n");
    index.close();
    QProcess sox;
    sox.start(QStringLiteral(SAPIENTA_SOX),
              {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), theme + QStringLiteral("/stereo/bell.wav"),
               QStringLiteral("synth"), QStringLiteral("0.3"), QStringLiteral("sine"), QStringLiteral("1000"),
               QStringLiteral("vol"), QStringLiteral("0.5")});
    return sox.waitForFinished(10000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

} // namespace sapienta::e2e
