#!/usr/bin/python3
"""A stand-in for GNOME's remote-desktop interfaces on a test's session bus.

    remote-desktop.py LOG

Where WAYLAND_DISPLAY is set, the accessibility library sends the pointer
events that a screen reader synthesizes (a click on what its flat review
shows) to GNOME's compositor: org.gnome.Mutter.RemoteDesktop and
org.gnome.Mutter.ScreenCast, with a stream of the window that has the focus,
found through org.gnome.Shell.Introspect. Without them (under weston) the
library aborts the screen reader on the first click. This answers the calls
that the library makes, as GNOME does, and records each pointer event in
LOG ("motion X Y", "button B pressed|released"), replaying none: the screen
reader sees its pointer stay where it was and, as where its events reach no
window, falls back to the object's own action. Prints "ready" once the names
are owned.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SCREEN_CAST = "org.gnome.Mutter.ScreenCast"
SESSION_PATH = "/org/gnome/Mutter/RemoteDesktop/Session/1"
SCREEN_CAST_SESSION_PATH = "/org/gnome/Mutter/ScreenCast/Session/1"
STREAM_PATH = "/org/gnome/Mutter/ScreenCast/Stream/1"
# The one window there is, which has the focus.
WINDOW_ID = dbus.UInt64(1)


class Recorder:
    def __init__(self, log):
        self.log = log

    def note(self, line):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class RemoteDesktop(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/RemoteDesktop")

    @dbus.service.method(REMOTE_DESKTOP, in_signature="", out_signature="o")
    def CreateSession(self):
        return dbus.ObjectPath(SESSION_PATH)


class RemoteDesktopSession(dbus.service.Object):
    def __init__(self, bus, recorder):
        super().__init__(bus, SESSION_PATH)
        self.recorder = recorder

    @dbus.service.method(REMOTE_DESKTOP + ".Session", in_signature="", out_signature="")
    def Start(self):
        pass

    @dbus.service.method(REMOTE_DESKTOP + ".Session", in_signature="sdd", out_signature="")
    def NotifyPointerMotionAbsolute(self, stream, x, y):
        self.recorder.note(f"motion {x:g} {y:g}")

    @dbus.service.method(REMOTE_DESKTOP + ".Session", in_signature="dd", out_signature="")
    def NotifyPointerMotionRelative(self, dx, dy):
        self.recorder.note(f"motion by {dx:g} {dy:g}")

    @dbus.service.method(REMOTE_DESKTOP + ".Session", in_signature="ib", out_signature="")
    def NotifyPointerButton(self, button, pressed):
        self.recorder.note(f"button {button} {'pressed' if pressed else 'released'}")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name == "SessionId":
            return dbus.String("1", variant_level=1)
        raise dbus.DBusException("org.freedesktop.DBus.Error.UnknownProperty", name)


class Introspect(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Shell/Introspect")

    @dbus.service.method("org.gnome.Shell.Introspect", in_signature="", out_signature="a{ta{sv}}")
    def GetWindows(self):
        return {WINDOW_ID: {"wm-class": dbus.String("sapienta", variant_level=1),
                            "has-focus": dbus.Boolean(True, variant_level=1)}}


class ScreenCast(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/ScreenCast")

    @dbus.service.method(SCREEN_CAST, in_signature="a{sv}", out_signature="o")
    def CreateSession(self, properties):
        return dbus.ObjectPath(SCREEN_CAST_SESSION_PATH)


class ScreenCastSession(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SCREEN_CAST_SESSION_PATH)

    @dbus.service.method(SCREEN_CAST + ".Session", in_signature="a{sv}", out_signature="o")
    def RecordWindow(self, properties):
        return dbus.ObjectPath(STREAM_PATH)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    recorder = Recorder(sys.argv[1])
    objects = [RemoteDesktop(bus), RemoteDesktopSession(bus, recorder), Introspect(bus), ScreenCast(bus),
               ScreenCastSession(bus)]
    names = [dbus.service.BusName(REMOTE_DESKTOP, bus), dbus.service.BusName(SCREEN_CAST, bus)]
    print("ready", flush=True)
    GLib.MainLoop().run()
    del objects, names


if __name__ == "__main__":
    main()
