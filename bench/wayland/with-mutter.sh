#!/usr/bin/env bash
# Runs a command with mutter as its Wayland compositor, nested as one window
# in the X server that tests/e2e/with-xvfb.sh started, on the session bus of
# the caller (dbus-run-session). The command gets WAYLAND_DISPLAY.
#   with-xvfb.sh dbus-run-session -- with-mutter.sh command args...
# Exits 3 without running the command when mutter does not start here.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with-mutter.sh command args..." >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "with-mutter: no DISPLAY; run it inside with-xvfb.sh" >&2; exit 2; }
command -v mutter >/dev/null || { echo "with-mutter: no mutter" >&2; exit 3; }

dir=$(mktemp -d)
mpid=
cleanup() {
  if [ -n "$mpid" ]; then kill "$mpid" 2>/dev/null || true; wait "$mpid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR="$dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
socket="wayland-mutter-$$"
# Its output as big as the X screen, as weston's is: left to itself it is
# 800x600, where the program fits its window and the floor does not.
MUTTER_DEBUG_DUMMY_MODE_SPECS=1920x1080 \
  mutter --nested --wayland --no-x11 --wayland-display="$socket" >"$dir/mutter.log" 2>&1 &
mpid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$mpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  echo "with-mutter: mutter did not start:" >&2
  tail -n 5 "$dir/mutter.log" >&2
  exit 3
fi
# Keys from the X server reach the nested compositor's window once it has the focus.
xdotool search --sync --pid "$mpid" --onlyvisible windowfocus --sync >/dev/null 2>&1 || true
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
set +e
"$@"
exit $?
