#pragma once
// The desktop's settings as Wayland desktops publish them to every program of
// the session: the settings portal (org.freedesktop.portal.Settings on the
// session bus), which GNOME backs with its own settings (GSettings schemas
// such as org.gnome.desktop.sound). X programs read the same choices through
// XSETTINGS (x11/xsettings.h).
//
// Each read is one blocking call on the session bus; made on the bell's own
// thread, never at start-up.

#include <optional>
#include <string>

namespace sapienta {

class SettingsPortal {
public:
    // The setting `key` of `group` (a schema, "org.gnome.desktop.sound"), or
    // none where it is not set, has another type, or nothing answers.
    std::optional<bool> boolean(const char *group, const char *key);
    std::optional<std::string> string(const char *group, const char *key);

private:
    // A portal that did not answer once is not asked again: every sound
    // would wait for it.
    bool m_unreachable = false;
};

} // namespace sapienta
