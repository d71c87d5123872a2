#!/usr/bin/env bash
# Runs a command with KDE's compositor, KWin, as a Wayland compositor nested
# in the X server that with-xvfb.sh started, with a session bus of its own:
#   with-xvfb.sh with-kwin.sh WIDTHxHEIGHT SCALE command args...
# WIDTHxHEIGHT is the output in KWin's logical pixels, SCALE its scale: 960x540
# at scale 2 is a 1920x1080 output. KWin runs from a copy without the file
# capability the package gives it, which a sandbox may refuse to execute; the
# copy keeps its name, which KWin's own platform plugin checks. Exports
# WAYLAND_DISPLAY. KWin stops when the command ends; the command's status is
# returned.
set -euo pipefail
: "${DISPLAY:?run under with-xvfb.sh}"
size=${1:?WIDTHxHEIGHT}; scale=${2:?SCALE}; shift 2

dir=$(mktemp -d)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "with-kwin: $*" >&2; [ -s "$dir/kwin.log" ] && tail -n 20 "$dir/kwin.log" >&2; exit 1; }
waitfor() {
  local _
  for _ in $(seq 1 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

mkdir -m 700 "$dir/runtime" "$dir/home" "$dir/bin"
export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORM
cp "$(command -v kwin_wayland)" "$dir/bin/kwin_wayland"

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
pids+=($!)
waitfor test -s "$dir/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")

"$dir/bin/kwin_wayland" --x11-display "$DISPLAY" --socket kwin-test --width "${size%x*}" --height "${size#*x}" \
  --scale "$scale" >"$dir/kwin.log" 2>&1 &
pids+=($!)
waitfor test -S "$XDG_RUNTIME_DIR/kwin-test" || fail "KWin did not start"
export WAYLAND_DISPLAY=kwin-test
set +e
"$@"
status=$?
set -e
exit "$status"
