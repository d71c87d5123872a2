#pragma once
// The desktop's settings as its settings daemon publishes them to X clients
// (XSETTINGS; GNOME, Xfce, MATE and xsettingsd do): the property
// _XSETTINGS_SETTINGS of the window that owns the selection _XSETTINGS_S<screen>.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sapienta {

// The integer and string settings by name; colours are passed over.
struct XSettings {
    std::map<std::string, std::int32_t, std::less<>> integers;
    std::map<std::string, std::string, std::less<>> strings;

    std::optional<std::int32_t> integer(std::string_view name) const;
    std::optional<std::string> string(std::string_view name) const;
};

// The settings in the property's bytes, in either byte order. Bytes that do
// not parse to the end give the settings read before them.
XSettings parseXSettings(std::span<const unsigned char> data);

// The settings of that screen as published now; none without a daemon.
XSettings readXSettings(xcb_connection_t *c, int screen);

} // namespace sapienta
