#!/usr/bin/python3
# A GTK 3 window of a given size, as the desktop's own programs make one, to
# see where the compositor places such a window: fixed in size, without a
# title bar (so that its size on the screen is WIDTH x HEIGHT exactly), black.
#   gtk-window.py WIDTH HEIGHT     (runs until killed)
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

width, height = int(sys.argv[1]), int(sys.argv[2])
window = Gtk.Window(title="GTK window")
window.set_decorated(False)
window.set_resizable(False)
window.set_size_request(width, height)
window.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(0, 0, 0, 1))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
