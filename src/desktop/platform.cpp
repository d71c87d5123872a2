#include "desktop/platform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>

namespace sapienta {

WindowSystem windowSystem()
{
    static const WindowSystem system = [] {
        const QString name = QGuiApplication::platformName();
        if (name == QLatin1String("xcb"))
            return WindowSystem::X11;
        if (name.startsWith(QLatin1String("wayland")))
            return WindowSystem::Wayland;
        return WindowSystem::Other;
    }();
    return system;
}

bool throughXWayland()
{
    static const bool xwayland = [] {
        if (windowSystem() != WindowSystem::X11)
            return false;
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen && screen->name().startsWith(QLatin1String("XWAYLAND"));
    }();
    return xwayland;
}

} // namespace sapienta
