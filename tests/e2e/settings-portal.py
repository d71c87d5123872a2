#!/usr/bin/python3
"""A stand-in for the desktop's settings portal on a test's own session bus.

    settings-portal.py VALUES LOG

Owns org.freedesktop.portal.Desktop and answers
org.freedesktop.portal.Settings.Read and ReadAll at /org/freedesktop/portal/desktop
as xdg-desktop-portal does, the value of Read wrapped in one variant more.
The settings come from VALUES, a JSON object {"group": {"key": value}} of
booleans and strings, read again for every call, so that a test changes them
while the program runs. Every call appends "Read group key" to LOG. Prints
"ready" once the name is owned.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.portal.Settings"


def wrapped(value, level):
    if isinstance(value, bool):
        return dbus.Boolean(value, variant_level=level)
    if isinstance(value, int):
        return dbus.Int32(value, variant_level=level)
    return dbus.String(value, variant_level=level)


class NotFound(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Settings(dbus.service.Object):
    def __init__(self, bus, values, log):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.values = values
        self.log = log

    def settings(self):
        with open(self.values, encoding="utf-8") as f:
            return json.load(f)

    def note(self, line):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        self.note(f"Read {group} {key}")
        settings = self.settings()
        if group not in settings or key not in settings[group]:
            raise NotFound(f"{group} {key} not found")
        return wrapped(settings[group][key], 1)

    @dbus.service.method(INTERFACE, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, groups):
        self.note("ReadAll " + " ".join(groups))
        return {g: {k: wrapped(v, 0) for k, v in keys.items()}
                for g, keys in self.settings().items() if not groups or g in groups}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    _name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    _settings = Settings(bus, sys.argv[1], sys.argv[2])
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
