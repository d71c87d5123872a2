#pragma once
// What the screen reader said: Orca logs each utterance as a "SPEECH OUTPUT:"
// line in its debug log, which the tests read as it grows.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace sapienta::e2e {

// Spoken text compared as a listener hears it: line breaks and no-break
// spaces are blanks, runs of blanks one.
inline QString heard(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text.simplified();
}

// The utterances in the screen reader's debug log, read as it grows.
class SpeechLog {
public:
    void open(const QString &path) { m_file.setFileName(path); }
    // The file is written anew: forget what was read of the old one.
    void reopen()
    {
        m_file.close();
        m_pending.clear();
        m_spoken.clear();
        m_open = false;
    }

    // Everything spoken so far, oldest first.
    const QStringList &utterances()
    {
        poll();
        return m_spoken;
    }
    qsizetype mark() { return utterances().size(); }

    // The index of the first utterance from `from` on that contains `text`
    // (as heard), or -1 once the time is up.
    qsizetype waitFor(const QString &text, qsizetype from, int timeoutMs = 20000)
    {
        const QString wanted = heard(text);
        QElapsedTimer t;
        t.start();
        for (;;) {
            const QStringList &all = utterances();
            for (qsizetype i = from; i < all.size(); ++i)
                if (all.at(i).contains(wanted))
                    return i;
            if (t.elapsed() > timeoutMs)
                return -1;
            QThread::msleep(50);
        }
    }

    QString since(qsizetype from)
    {
        return utterances().mid(from).join(QStringLiteral(" | "));
    }

    // For a failure: the last `count` lines of the debug log that say what
    // the screen reader did with the keys and the window and focus events
    // it got, and which it left out and why.
    QString trail(int count = 40) const
    {
        QFile f(m_file.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression wanted(QStringLiteral(
            "Dequeued (window:|object:state-changed:focused)|Ignoring|ZOMBIE|defunct|PROCESS ATSPI_KEY_PRESSED|"
            "Changing locusOfFocus|SPEECH OUTPUT|Event is for active window|is not active and showing"));
        QStringList lines;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const QString l = QString::fromUtf8(line); wanted.match(l).hasMatch())
                lines << l.left(160);
        return lines.mid(qMax<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
    }

private:
    void poll()
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return;
        m_pending += m_file.readAll();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            line(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    // "HH:MM:SS.micro - SPEECH OUTPUT: 'text'{voice}"; a text with line breaks
    // goes on in lines indented by 18 blanks. The voice part closes it, in
    // brackets where the text came from flat review.
    void line(const QString &l)
    {
        static const QRegularExpression head(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d+ - SPEECH OUTPUT: '(.*)$"));
        static const QRegularExpression tail(QStringLiteral("' ?\\[?\\{'[a-z]+': .*\\}\\]?\\s*$"));
        const QRegularExpressionMatch m = head.match(l);
        if (m.hasMatch()) {
            m_open = true;
            m_text = m.captured(1);
        } else if (m_open && l.startsWith(QString(18, QLatin1Char(' ')))) {
            m_text += QLatin1Char('\n') + l.mid(18);
        } else {
            m_open = false;
            return;
        }
        const QRegularExpressionMatch close = tail.match(m_text);
        if (close.hasMatch()) {
            m_spoken << heard(m_text.left(close.capturedStart()));
            m_open = false;
        }
    }

    QFile m_file;
    QByteArray m_pending;
    QStringList m_spoken;
    QString m_text;
    bool m_open = false;
};

// Alt tapped (by `press`), then the arrows from the menu bar's first item to
// Display's BlackWhite, each item heard as it is reached. True once all were
// heard; else `failure` says where it stopped and what was said.
inline bool walkTheMenuToBlackWhite(SpeechLog &log, const std::function<void(const QString &)> &press,
                                    QString *failure)
{
    const qsizetype from = log.mark();
    const struct {
        const char *key;
        const char *item;
    } steps[] = {{"alt", "About"},   {"Right", "Previous"}, {"Right", "Save"},
                 {"Right", "Display"}, {"Down", "Color"},   {"Down", "BlackWhite"}};
    qsizetype at = from - 1;
    for (const auto &step : steps) {
        press(QLatin1String(step.key));
        at = log.waitFor(QLatin1String(step.item), at + 1);
        if (at < 0) {
            *failure = QStringLiteral("%1 to %2: %3").arg(QLatin1String(step.key), QLatin1String(step.item),
                                                         log.since(from));
            return false;
        }
    }
    return true;
}

// The screen reader of the session that with-speech-session.sh made: started
// and stopped by the test, its speech read from its debug log.
class ScreenReader {
public:
    ~ScreenReader() { stop(); }

    SpeechLog &log() { return m_log; }

    // True once it has said that it is on.
    bool start()
    {
        const QString launcher = qEnvironmentVariable("SAPIENTA_SCREENREADER");
        const QString dir = qEnvironmentVariable("SAPIENTA_SESSION_DIR");
        if (launcher.isEmpty() || dir.isEmpty()) {
            qWarning("run under with-speech-session.sh");
            return false;
        }
        const QString prefs = QDir(dir).filePath(QStringLiteral("screenreader-prefs"));
        const QString logPath = QDir(dir).filePath(QStringLiteral("screenreader.log"));
        QDir().mkpath(prefs);
        // A restarted reader writes its log anew: read it from its start.
        QFile::remove(logPath);
        m_log.reopen();
        m_log.open(logPath);
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(QDir(dir).filePath(QStringLiteral("screenreader.out")), QIODevice::Append);
        // Speech on (its default), braille off: there is no display to drive.
        m_proc.start(QStringLiteral("/usr/bin/python3"),
                     {launcher, QStringLiteral("--user-prefs"), prefs, QStringLiteral("--disable"),
                      QStringLiteral("braille"), QStringLiteral("--debug-file"), logPath});
        if (!m_proc.waitForStarted()) {
            qWarning("the screen reader did not start");
            return false;
        }
        // As long as it runs, up to a minute: a loaded machine starts it slowly.
        QElapsedTimer t;
        t.start();
        while (m_log.waitFor(QStringLiteral("Screen reader on."), 0, 200) < 0) {
            if (m_proc.state() == QProcess::NotRunning) {
                qWarning("the screen reader ended before it said that it is on");
                return false;
            }
            if (t.elapsed() > 60000) {
                qWarning("the screen reader did not say that it is on within 60 s");
                return false;
            }
        }
        return true;
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        // Ended by its signal handler, it says so and closes its log.
        m_proc.terminate();
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

private:
    QProcess m_proc;
    SpeechLog m_log;
};

} // namespace sapienta::e2e
