#!/usr/bin/python3
"""Reads the program as a screen reader does, over the AT-SPI bus.

  a11y-probe.py ready             waits until the accessibility bus answers
  a11y-probe.py tree PID          prints the window's name, its labels, menu items, texts and
                                  buttons, those of an open box too (JSON)
  a11y-probe.py watch PID [SECS]  prints "ready", then one JSON line per name or text
                                  change that process announces, for SECS seconds
  a11y-probe.py inactive PID [SECS]
                                  waits up to SECS seconds until no frame of that process
                                  is active; status 1 if one still is

Needs the system python: python3-pyatspi is a Debian package.
"""
import json
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(pid, timeout=10.0):
    """The application of that process on the desktop; it registers shortly after mapping."""
    end = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except GLib.Error:
                pass  # an application that went away meanwhile
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return None


def read_tree(app):
    out = {"application": app.name, "frames": [], "labels": [], "menuItems": [], "texts": [], "buttons": []}
    for node in walk(app):
        role = node.getRole()
        if role == pyatspi.ROLE_FRAME:
            out["frames"].append(node.name)
        elif role == pyatspi.ROLE_LABEL:
            out["labels"].append({"name": node.name, "description": node.description,
                                  "text": text_of(node)})
        elif role == pyatspi.ROLE_MENU_ITEM:
            out["menuItems"].append(node.name)
        elif role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT):
            out["texts"].append(text_of(node))
        elif role == pyatspi.ROLE_PUSH_BUTTON:
            out["buttons"].append(node.name)
    return out


def tree(pid, timeout=10.0):
    app = find_app(pid)
    if app is None:
        print(json.dumps({"error": f"no application with pid {pid} on the accessibility bus"}))
        return 1
    # Read again if an object went away while it was read: a program just
    # shown may still be replacing some of its objects.
    end = time.monotonic() + timeout
    while True:
        try:
            out = read_tree(app)
            break
        except GLib.Error as e:
            if time.monotonic() > end:
                print(json.dumps({"error": f"the tree could not be read: {e}"}))
                return 1
            time.sleep(0.1)
    print(json.dumps(out))
    return 0


EVENTS = ("object:property-change:accessible-name", "object:text-changed",
          "object:property-change:accessible-value")


def watch(pid, seconds):
    if find_app(pid) is None:
        print(json.dumps({"error": f"no application with pid {pid} on the accessibility bus"}))
        return 1

    def on_event(event):
        try:
            if event.source.get_process_id() != pid:
                return
            print(json.dumps({"type": event.type, "role": event.source.getRoleName(),
                              "name": event.source.name, "data": str(event.any_data)}),
                  flush=True)
        except GLib.Error:
            pass

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    # The listeners are registered with the registry once the loop runs.
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return 0


def inactive(pid, seconds):
    app = find_app(pid)
    if app is None:
        print(f"no application with pid {pid} on the accessibility bus")
        return 1
    end = time.monotonic() + seconds
    while True:
        try:
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
            active = [w.name for w in windows if w is not None and w.getState().contains(pyatspi.STATE_ACTIVE)]
        except GLib.Error:
            active = ["(gone meanwhile)"]
        if not active:
            return 0
        if time.monotonic() > end:
            print(f"still active: {active}")
            return 1
        time.sleep(0.05)


def ready(timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            pyatspi.Registry.getDesktop(0).childCount
            return 0
        except Exception:  # the bus or the registry is not up yet
            time.sleep(0.1)
    print("the accessibility bus did not answer", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) >= 2 and argv[1] == "ready":
        return ready()
    if len(argv) >= 3 and argv[1] == "tree":
        return tree(int(argv[2]))
    if len(argv) >= 3 and argv[1] == "watch":
        return watch(int(argv[2]), float(argv[3]) if len(argv) > 3 else 20.0)
    if len(argv) >= 3 and argv[1] == "inactive":
        return inactive(int(argv[2]), float(argv[3]) if len(argv) > 3 else 10.0)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception as e:  # said where the test shows it: its output
        print(json.dumps({"error": f"{type(e).__name__}: {e}"}))
        sys.exit(1)
