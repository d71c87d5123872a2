#!/usr/bin/env bash
# Runs a command on a desktop with accessibility on: the accessibility bus on
# the caller's session bus (dbus-run-session), the bus's ScreenReaderEnabled
# set as a screen reader sets it (Qt and GTK programs turn their bridge on
# for it, with no setting of their own), and bench/a11y/listener.py
# registered for the events a screen reader follows.
#   with-xvfb.sh dbus-run-session -- with-a11y.sh command args...
# Exits 3 without running the command when the bus cannot be had here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: with-a11y.sh command args..." >&2; exit 2; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "with-a11y: no session bus" >&2; exit 2; }

launcher=""
for f in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$f" ] && launcher=$f && break
done
[ -n "$launcher" ] || { echo "with-a11y: no at-spi-bus-launcher (at-spi2-core)" >&2; exit 3; }

dir=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

"$launcher" --launch-immediately >"$dir/launcher.log" 2>&1 &
pids+=($!)
up=""
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    up=1; break
  fi
  sleep 0.05
done
[ -n "$up" ] || { echo "with-a11y: the accessibility bus did not answer" >&2; exit 3; }
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null

mkfifo "$dir/ready"
/usr/bin/python3 "$here/listener.py" >"$dir/ready" 2>"$dir/listener.log" &
pids+=($!)
read -r -t 20 line <"$dir/ready" || line=""
[ "$line" = ready ] || { echo "with-a11y: the listener did not start" >&2; cat "$dir/listener.log" >&2; exit 3; }

set +e
"$@"
status=$?
set -e
kill "${pids[1]}" 2>/dev/null || true
wait "${pids[1]}" 2>/dev/null || true
cat "$dir/listener.log" >&2
exit "$status"
