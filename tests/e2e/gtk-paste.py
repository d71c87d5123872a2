#!/usr/bin/python3
# Pastes as a GTK 3 program does: reads the clipboard's text with
# Gtk.Clipboard.wait_for_text and prints it, no newline added. Exit status 0
# with text, 1 with none, 2 when the window never got the keyboard. The
# targets offered go to standard error, one line.
#
# On Wayland a client learns of the clipboard only while it has the keyboard
# focus, so the script shows a small window of its own first and reads once
# the compositor has focused it, as a program a user pastes into would be.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

status = 2


def paste(*_):
    global status
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    ok, targets = clipboard.wait_for_targets()
    names = [t.name() for t in targets] if ok else []
    print("targets: " + " ".join(names), file=sys.stderr)
    text = clipboard.wait_for_text()
    if text is not None:
        sys.stdout.write(text)
        sys.stdout.flush()
    status = 0 if text else 1
    Gtk.main_quit()
    return False


def main():
    Gtk.init(sys.argv)
    if "Wayland" in type(Gdk.Display.get_default()).__name__:
        window = Gtk.Window(title="gtk-paste")
        window.set_default_size(120, 40)
        # The selection comes just before the keyboard: read a moment later.
        window.connect("focus-in-event", lambda *_: GLib.timeout_add(50, paste) and False)
        window.show_all()
        GLib.timeout_add(5000, Gtk.main_quit)
    else:
        GLib.idle_add(paste)
    Gtk.main()
    return status


sys.exit(main())
