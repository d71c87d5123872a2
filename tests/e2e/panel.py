#!/usr/bin/python3
# A panel along the top of the screen, as a desktop has one: an X11 dock
# window that reserves its height (_NET_WM_STRUT_PARTIAL), so that the window
# manager's work area, and what it tells clients of it, leaves it out.
#   panel.py HEIGHT     (in the X server's pixels; runs until killed)
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402,F401 (GdkX11: get_xid)

height = int(sys.argv[1])
width = Gdk.Display.get_default().get_monitor(0).get_geometry().width
panel = Gtk.Window(title="panel")
panel.set_type_hint(Gdk.WindowTypeHint.DOCK)
panel.set_decorated(False)
panel.set_default_size(width, height)
panel.move(0, 0)
panel.realize()
xid = panel.get_window().get_xid()
# left, right, top, bottom, then each side's start and end
strut = [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0]
subprocess.run(["xprop", "-id", str(xid), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                "_NET_WM_STRUT_PARTIAL", ",".join(map(str, strut))], check=True)
subprocess.run(["xprop", "-id", str(xid), "-f", "_NET_WM_STRUT", "32c", "-set",
                "_NET_WM_STRUT", ",".join(map(str, strut[:4]))], check=True)
panel.show_all()
print(xid, flush=True)
Gtk.main()
