/*
 * Maps the name of Qt's platform plugin to a window system; the first answer is kept, so a call
 * before QGuiApplication exists would fix Other.
 */
#include "desktop/platform.h"

#include <QGuiApplication>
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

} // namespace sapienta
