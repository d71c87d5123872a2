#pragma once
// Drives the built program as a native Wayland client of whichever compositor
// the test runs under (with-weston.sh, with-mutter.sh --wayland,
// with-kwin.sh), all nested in the test's Xvfb: keys and clicks go into the X
// server, which the compositor passes on. What the program does is read from
// its own protocol log (WAYLAND_DEBUG=client): the title it set, the menus it
// asked for, the keyboard and pointer events it got. The test itself stays an
// X client (useXcbForTheTest in weston.h).

#include "xapp.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace sapienta::e2e {

class WaylandClientApp {
public:
    WaylandClientApp() = default;
    ~WaylandClientApp() { kill(); }

    QString workDir() const { return m_dir.path(); }
    bool running() const { return m_proc.state() != QProcess::NotRunning; }

    // Starts the program; true once its window has the keyboard.
    bool start(int timeoutMs = 15000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        env.remove(QStringLiteral("SAPIENTA_PROGRAM_QPA"));
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_dir.path());
        m_proc.setStandardErrorFile(logPath());
        m_proc.start(XApp::exe(), {});
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        return pollUntil([this] { return log(); },
                         [this](const QString &now) {
                             return !running()
                                 || (now.contains(QLatin1String(".get_toplevel(")) && count(now, kKeyboardEnter) > 0);
                         },
                         timeoutMs)
                   .contains(QLatin1String(".get_toplevel("))
            && running();
    }

    // The title the program last gave a window.
    QString title() const
    {
        static const QRegularExpression set(QStringLiteral(R"re(-> xdg_toplevel@\d+\.set_title\("(.*)"\)\n)re"));
        return lastMatch(log(), set).captured(1);
    }

    // Real key presses through XTest, e.g. "n", "alt+a", or several in a row.
    static void keys(const QStringList &keysyms)
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keysyms);
    }

    // How often the log holds a line that matches.
    int count(const QRegularExpression &line) const { return count(log(), line); }

    // True once the program has drawn the menu it asked for after the
    // first `before` (answered the compositor's configure and committed a
    // buffer): from then on the compositor shows it.
    bool waitForPopupShown(int before, int timeoutMs = 5000) const
    {
        static const QRegularExpression made(QStringLiteral(R"(-> (xdg_surface@\d+)\.get_popup\()"));
        auto shown = [&](const QString &now) {
            auto it = made.globalMatch(now);
            for (int i = 0; i < before && it.hasNext(); ++i)
                it.next();
            if (!it.hasNext())
                return false;
            const QRegularExpressionMatch popup = it.next();
            const qsizetype acked = now.indexOf(QStringLiteral("-> %1.ack_configure(").arg(popup.captured(1)),
                                                popup.capturedEnd());
            return acked >= 0 && now.indexOf(QLatin1String(".commit()"), acked) >= 0;
        };
        return shown(pollUntil([this] { return log(); }, shown, timeoutMs));
    }

    int waitForExit(int timeoutMs)
    {
        if (!m_proc.waitForFinished(timeoutMs) && running())
            return -1;
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -2;
    }

    void kill()
    {
        if (running()) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // The protocol log: "-> " before each request, events without.
    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    inline static const QRegularExpression kKeyboardEnter{QStringLiteral(R"(\] wl_keyboard@\d+\.enter\()")};
    inline static const QRegularExpression kPointerMoved{QStringLiteral(R"(\] wl_pointer@\d+\.(enter|motion)\()")};
    inline static const QRegularExpression kPopupMade{QStringLiteral(R"(-> xdg_surface@\d+\.get_popup\()")};
    inline static const QRegularExpression kPopupGone{QStringLiteral(R"(-> xdg_popup@\d+\.destroy\(\))")};

private:
    static int count(const QString &log, const QRegularExpression &line)
    {
        return static_cast<int>(log.count(line));
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("wayland-client.log")); }

    QTemporaryDir m_dir;
    QProcess m_proc;
};

} // namespace sapienta::e2e
