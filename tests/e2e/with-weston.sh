#!/usr/bin/env bash
# Runs a command with a Wayland compositor of its own: weston with its x11
# backend, nested as one window in the X server that with-xvfb.sh started. Real
# XTest key presses sent to that X server reach the Wayland client that has
# the compositor's keyboard focus, as keys from a real keyboard would.
#   with-xvfb.sh [--size WxH] with-weston.sh [--scale N] [--ini LINES]... command args...
#     --scale N    the output's scale: on a 1920x1080 screen, --scale 2 is a
#                  960x540 desktop drawn at 2 device pixels per pixel
#     --ini LINES  lines added to the compositor's weston.ini (repeatable), e.g.
#                  --ini $'[keyboard]\nkeymap_layout=de'
#     --xwayland   X programs too, through weston's XWayland server
# The output fills the whole X screen. The command runs with:
#   WAYLAND_DISPLAY          the compositor's socket (in XDG_RUNTIME_DIR)
#   QT_QPA_PLATFORM=wayland  Qt programs it starts are native Wayland clients;
#                            a test that is itself an X client passes -platform xcb
#   SAPIENTA_WESTON_LOG      the compositor's log with its protocol scope: every
#                            request of a client (titles, window geometry) and
#                            every event it got (keyboard focus, keys), as the
#                            compositor saw them
#   SAPIENTA_WESTON_XWINDOW  the X window (decimal id) that shows the output; it
#                            has the X input focus
#   SAPIENTA_XWAYLAND_DISPLAY  with --xwayland: the XWayland server's display,
#                            for an X program run inside weston (DISPLAY stays
#                            the outer server's, where the keys go in)
# The compositor stops when the command ends; the command's status is returned.
set -euo pipefail

scale=1
ini_extra=()
xwayland=
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --ini) ini_extra+=("$2"); shift 2 ;;
    --xwayland) xwayland=--xwayland; shift ;;
    --) shift; break ;;
    -*) echo "with-weston: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: with-weston.sh [--scale N] [--ini LINES]... command args..." >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "with-weston: no DISPLAY; run it inside with-xvfb.sh" >&2; exit 2; }

. "$(dirname "$0")/private-session.sh" with-weston
socket="wayland-weston-$$"

# The output is as big as the X screen, in the compositor's logical pixels.
read -r sw sh < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
width=$((sw / scale))
height=$((sh / scale))

# No idle blanking or locking during a test; no on-screen keyboard client.
{
  printf '[core]\nidle-time=0\n[input-method]\npath=\n'
  for lines in "${ini_extra[@]}"; do printf '%s\n' "$lines"; done
} > "$dir/weston.ini"

log="$dir/weston.log"
weston --backend=x11-backend.so --use-pixman --socket="$socket" \
  --width="$width" --height="$height" --scale="$scale" \
  --config="$dir/weston.ini" --log="$log" --logger-scopes=log,proto ${xwayland:+"$xwayland"} \
  >"$dir/weston-output.log" 2>&1 &
pids+=($!)
wpid=$!

# Ready once the socket is there and the output's X window is mapped.
xwin=
output_window_shown() {
  [ -S "$XDG_RUNTIME_DIR/$socket" ] || return 1
  [ -n "$xwin" ] || xwin=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' "$log" | head -n1)
  [ -n "$xwin" ] && xwininfo -id "$xwin" | grep -q 'Map State: IsViewable'
}
waitfor "$wpid" "weston's output window" output_window_shown
# Keys typed into the X server go to the focused X window: the compositor's.
xdotool windowfocus "$xwin"

if [ -n "$xwayland" ]; then
  waitfor "$wpid" "weston's XWayland server" grep -q "xserver listening on display" "$log"
  export SAPIENTA_XWAYLAND_DISPLAY
  SAPIENTA_XWAYLAND_DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n1)
fi

export WAYLAND_DISPLAY="$socket"
export QT_QPA_PLATFORM=wayland
export SAPIENTA_WESTON_LOG="$log"
export SAPIENTA_WESTON_XWINDOW="$xwin"
run_command "$@"
exit "$status"
