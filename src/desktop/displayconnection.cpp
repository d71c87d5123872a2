#include "desktop/displayconnection.h"

#include <QtGlobal>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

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

std::string displaysTried(const std::string &platform, const std::string &display);

[[noreturn]] void cannotConnect(const std::string &why)
{
    Held &h = held();
    std::string platform, display;
    {
        const std::lock_guard lock(h.mutex);
        platform = h.platform;
        display = h.display;
    }
    std::fprintf(stderr, "sapienta: cannot connect to a display (%s%s)\n",
                 displaysTried(platform, display).c_str(), why.c_str());
    std::fflush(stderr);
    _exit(1);
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // No platform plugin came up; Qt would abort() next.
    if (type == QtFatalMsg)
        cannotConnect({});
    Held &h = held();
    const std::lock_guard lock(h.mutex);
    h.messages.push_back({type, QByteArray(context.category), text});
}

// Whether Qt can load its Wayland platform (Debian's qt6-wayland): a plugin
// file in one of the folders Qt looks in. Once the application object is
// made, those are its library paths, which a qt.conf may have moved.
bool waylandPlatformInstalled()
{
    QStringList folders;
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.isEmpty())
        folders << own;
    const QStringList paths = QCoreApplication::instance()
        ? QCoreApplication::libraryPaths()
        : QStringList{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    for (const QString &path : paths)
        folders << path + QStringLiteral("/platforms");
    for (const QString &folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

std::string displaysTried(const std::string &platform, const std::string &display)
{
    // Qt's choice: -platform, else QT_QPA_PLATFORM, else Wayland where there
    // is a Wayland display or session (GNOME's too), then X11.
    QString chosen = QString::fromStdString(platform);
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty()) {
        const bool waylandToo = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
            || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
        chosen = waylandToo ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
    }
    std::string tried;
    bool x11 = false, wayland = false;
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        std::string what;
        if (name == QLatin1String("xcb")) {
            if (x11)
                continue;
            x11 = true;
            const std::string x = display.empty() ? variable("DISPLAY") : display;
            what = !display.empty() ? "-display " + display
                 : x.empty() ? std::string("DISPLAY is not set") : "DISPLAY=" + x;
            // A Wayland display that was there, and why it was not tried.
            const std::string w = variable("WAYLAND_DISPLAY");
            if (x.empty() && !w.empty() && !chosen.contains(QLatin1String("wayland")))
                what += "; WAYLAND_DISPLAY=" + w + " is there, but the platform asked for is xcb";
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (wayland)
                continue;
            wayland = true;
            const std::string w = variable("WAYLAND_DISPLAY");
            what = w.empty() ? std::string("WAYLAND_DISPLAY is not set") : "WAYLAND_DISPLAY=" + w;
            if (!waylandPlatformInstalled())
                what += ", but Qt's Wayland platform plugin is not installed (qt6-wayland)";
        } else {
            what = "Qt platform \"" + name.toStdString() + "\"";
        }
        tried += (tried.empty() ? "" : "; ") + what;
    }
    return tried;
}

} // namespace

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

void DisplayConnectionGuard::connected()
{
    if (QGuiApplication::screens().isEmpty())
        cannotConnect(": no screen");
    release();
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

void handOverLastRequests()
{
    // Qt sends its Wayland requests when the event loop is about to wait,
    // which processEvents() alone never is: the loop waits once after the
    // events still queued, for a millisecond.
    QEventLoop lastTurn;
    QTimer::singleShot(1, &lastTurn, &QEventLoop::quit);
    lastTurn.exec();
}

} // namespace sapienta
