/*
 * Reads the desktop's settings from the X server and looks them up by name. readXSettings() finds
 * the window that owns the screen's settings selection, fetches the property on it and hands the
 * bytes to parseXSettings(), which sorts them into integers and strings. Where there is no owner
 * or no reply the result is empty, and data that breaks off early keeps the settings read before
 * the break.
 */
#include "desktop/x11/xsettings.h"

#include "desktop/x11/xcb.h"

#include <cstddef>

namespace sapienta {

std::optional<std::int32_t> XSettings::integer(std::string_view name) const
{
    const auto it = integers.find(name);
    return it == integers.end() ? std::nullopt : std::optional<std::int32_t>(it->second);
}

std::optional<std::string> XSettings::string(std::string_view name) const
{
    const auto it = strings.find(name);
    return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
}

XSettings parseXSettings(std::span<const unsigned char> data)
{
    XSettings settings;
    const std::size_t size = data.size();
    // Byte order, 3 unused, serial, count; then each setting: type, unused,
    // name length (16 bits), the name padded to 4, its serial, its value.
    const bool bigEndian = size > 0 && data[0] == 'B';
    std::size_t at = 0;
    bool ok = true;
    // Once a check fails, ok stays false and every later read fails too. at never passes size, so
    // the subtraction cannot wrap.
    auto need = [&](std::size_t n) { return ok = ok && n <= size - at; };
    auto skip = [&](std::size_t n) {
        if (need(n))
            at += n;
    };
    // Takes the most significant byte first in either order: the little-endian bytes 2C 01 are
    // read as 01, then 2C, giving 300. Past the end it gives 0, which only ok tells from a real 0.
    auto card = [&](std::size_t bytes) -> std::uint32_t {
        if (!need(bytes))
            return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v = (v << 8) | data[at + (bigEndian ? i : bytes - 1 - i)];
        at += bytes;
        return v;
    };
    // Up to the next multiple of 4: 5 becomes 8, and 8 stays 8.
    auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    skip(8);
    const std::uint32_t count = card(4);
    // The count comes from the data; testing ok ends the loop at the end of the bytes, however
    // large the count is.
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        const std::uint32_t type = card(1);
        skip(1);
        const std::size_t nameLength = card(2);
        // Checked with its padding before the name is copied, so the copy stays inside the data.
        if (!need(padded(nameLength)))
            break;
        std::string name(reinterpret_cast<const char *>(data.data() + at), nameLength);
        skip(padded(nameLength));
        skip(4);
        if (type == 0) { // integer
            const auto value = static_cast<std::int32_t>(card(4));
            if (ok)
                settings.integers.insert_or_assign(std::move(name), value);
        } else if (type == 1) { // string
            const std::size_t length = card(4);
            if (!need(padded(length)))
                break;
            settings.strings.insert_or_assign(std::move(name),
                                              std::string(reinterpret_cast<const char *>(data.data() + at), length));
            skip(padded(length));
        } else if (type == 2) { // colour: four 16-bit values
            // Not kept, but stepped over to reach the next setting.
            skip(8);
        } else {
            // The length of an unknown type's value is not known, so the next setting cannot be
            // found.
            break;
        }
    }
    return settings;
}

XSettings readXSettings(xcb_connection_t *c, int screen)
{
    const xcb_atom_t selection = internAtom(c, "_XSETTINGS_S" + std::to_string(screen));
    const xcb_atom_t property = internAtom(c, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return {};
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return {};
    // The length is in 32-bit units: 0x10000 of them are 256 KiB. A property of another type comes
    // back without a value, which parses to no settings.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, property, property, 0, 0x10000), nullptr));
    if (!reply)
        return {};
    const auto *data = static_cast<const unsigned char *>(xcb_get_property_value(reply.get()));
    const auto size = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return parseXSettings({data, size});
}

} // namespace sapienta
