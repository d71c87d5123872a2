#!/usr/bin/python3
"""A listener on the accessibility bus, as a screen reader is one: it asks
for the events a screen reader follows and, for each, reads the name and role
of the object it came from (the round trips a screen reader makes). Prints
"ready" once registered, and on SIGTERM how many events it handled, to stderr.
Needs the system python: python3-pyatspi is a Debian package."""
import signal
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ("focus:", "window:activate", "object:state-changed:focused", "object:text-changed",
          "object:property-change:accessible-name", "object:children-changed")
handled = 0


def on_event(event):
    global handled
    try:
        event.source.name
        event.source.getRole()
    except GLib.Error:
        pass  # the application went away meanwhile
    handled += 1


def stop(*_):
    pyatspi.Registry.stop()


def main():
    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)
    signal.signal(signal.SIGTERM, stop)
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    print(f"a11y listener: {handled} events", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
