#!/usr/bin/env bash
# Runs a command under GNOME's window manager and compositor, mutter, with a
# session bus of its own (mutter wants one), in the X server that
# with-xvfb.sh started:
#   with-xvfb.sh with-mutter.sh --x11 command args...
#     mutter as the X11 window manager of that server;
#   with-xvfb.sh --size WxH with-mutter.sh --wayland MODE SCALE command args...
#     mutter as a Wayland compositor nested in it, its one output MODE
#     (1920x1080) at monitor scale SCALE; exports WAYLAND_DISPLAY.
# Exports SAPIENTA_WM_PID (mutter's process). mutter stops when the command
# ends; the command's status is returned.
set -euo pipefail
: "${DISPLAY:?run under with-xvfb.sh}"

mode=${1:?--x11 or --wayland}; shift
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
fail() { echo "with-mutter: $*" >&2; [ -s "$dir/mutter.log" ] && tail -n 20 "$dir/mutter.log" >&2; exit 1; }
waitfor() { # tries a command for up to 10 s
  local _
  for _ in $(seq 1 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

mkdir -m 700 "$dir/runtime" "$dir/home"
export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
export XDG_DATA_HOME="$dir/home/.local/share" XDG_CACHE_HOME="$dir/home/.cache"
# Default settings, not a user's; nothing written anywhere.
export GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY SESSION_MANAGER

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
pids+=($!)
waitfor test -s "$dir/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")

case "$mode" in
  --x11)
    mutter --x11 --replace --sm-disable >"$dir/mutter.log" 2>&1 &
    pids+=($!)
    waitfor sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "mutter did not start"
    ;;
  --wayland)
    size=${1:?mode}; scale=${2:?scale}; shift 2
    MUTTER_DEBUG_DUMMY_MODE_SPECS="$size" MUTTER_DEBUG_DUMMY_MONITOR_SCALES="$scale" \
      mutter --nested --wayland --no-x11 --wayland-display=mutter-test --sm-disable >"$dir/mutter.log" 2>&1 &
    pids+=($!)
    waitfor test -S "$XDG_RUNTIME_DIR/mutter-test" || fail "mutter did not start"
    export WAYLAND_DISPLAY=mutter-test
    ;;
  *) fail "unknown mode $mode" ;;
esac
export SAPIENTA_WM_PID=${pids[-1]}
kill -0 "$SAPIENTA_WM_PID" 2>/dev/null || fail "mutter ended at once"

set +e
"$@"
status=$?
set -e
if ! kill -0 "$SAPIENTA_WM_PID" 2>/dev/null; then
  echo "with-mutter: mutter has ended; its log:" >&2; tail -n 20 "$dir/mutter.log" >&2
fi
exit "$status"
