/*
 * Diverts Qt's log messages while the display connection is being made. The guard's constructor
 * stores the two names and installs holdMessage, which queues ordinary messages and ends the
 * process on a fatal one, with displaysTried() supplying the text. release(), called directly or
 * by the destructor, restores the earlier handler and replays the queue in order. The state is one
 * process-wide Held, since a Qt message handler is a plain function that gets no pointer to the
 * guard.
 */
#include "desktop/displayconnection.h"

#include <QtGlobal>
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace sapienta {

namespace {

// Owns copies of the category and text, because the context handed to a handler need not outlive
// the call. Source file, line and function are not kept.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

struct Held {
    std::mutex mutex;
    std::vector<HeldMessage> messages;
    std::string platform;
    std::string display;
    QtMessageHandler previous = nullptr;
};

Held &held()
{
    static Held instance;
    return instance;
}

std::string variable(const char *name)
{
    return qEnvironmentVariable(name).toStdString();
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Held &h = held();
    if (type == QtFatalMsg) {
        // No platform plugin came up; Qt would abort() next.
        std::string platform, display;
        {
            const std::lock_guard lock(h.mutex);
            platform = h.platform;
            display = h.display;
        }
        std::fprintf(stderr, "sapienta: cannot connect to a display (%s)\n",
                     displaysTried(platform, display).c_str());
        std::fflush(stderr);
        // _exit runs no atexit handlers or static destructors and flushes no stdio buffers, hence
        // the fflush before it.
        _exit(1);
    }
    const std::lock_guard lock(h.mutex);
    h.messages.push_back({type, QByteArray(context.category), text});
}

} // namespace

std::string displaysTried(const std::string &platform, const std::string &display)
{
    // Qt's choice: -platform, else QT_QPA_PLATFORM, else X11 with Wayland
    // ahead of it in a Wayland session (but on GNOME).
    QString chosen = QString::fromStdString(platform);
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty()) {
        const bool gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("gnome"), Qt::CaseInsensitive)
            || qEnvironmentVariable("XDG_SESSION_DESKTOP").contains(QLatin1String("gnome"), Qt::CaseInsensitive);
        chosen = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") && !gnome
            ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
    }
    std::string tried;
    bool x11 = false, wayland = false;
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Cuts off plugin options, which follow the first colon of an entry.
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        std::string what;
        if (name == QLatin1String("xcb")) {
            if (x11)
                continue;
            x11 = true;
            const std::string x = display.empty() ? variable("DISPLAY") : display;
            what = !display.empty() ? "-display " + display
                 : x.empty() ? std::string("DISPLAY is not set") : "DISPLAY=" + x;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            // Several Wayland entries share one display, so "wayland;wayland-egl" names it once.
            if (wayland)
                continue;
            wayland = true;
            const std::string w = variable("WAYLAND_DISPLAY");
            what = w.empty() ? std::string("WAYLAND_DISPLAY is not set") : "WAYLAND_DISPLAY=" + w;
        } else {
            what = "Qt platform \"" + name.toStdString() + "\"";
        }
        tried += (tried.empty() ? "" : "; ") + what;
    }
    return tried;
}

DisplayConnectionGuard::DisplayConnectionGuard(std::string platform, std::string display)
{
    Held &h = held();
    {
        const std::lock_guard lock(h.mutex);
        h.platform = std::move(platform);
        h.display = std::move(display);
    }
    // Installed last, so the names are in place before a fatal message can need them.
    h.previous = qInstallMessageHandler(holdMessage);
}

void DisplayConnectionGuard::release()
{
    if (m_released)
        return;
    m_released = true;
    // This comes before the replay: qt_message_output calls the installed handler, and holdMessage
    // would queue the messages again.
    qInstallMessageHandler(held().previous);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(held().mutex);
        // Swapping the queue out lets the replay run without the lock.
        messages.swap(held().messages);
    }
    for (const HeldMessage &m : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

} // namespace sapienta
