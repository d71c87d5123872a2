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

dir=$(mktemp -d)
wpid=
cleanup() {
  if [ -n "$wpid" ]; then kill "$wpid" 2>/dev/null || true; wait "$wpid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# A private runtime folder unless the caller already has one (with-xvfb.sh
# makes one; other private services may live in it).
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR="$dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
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
  >"$dir/weston.out" 2>&1 &
wpid=$!

# Ready once the socket is there and the output's X window is mapped.
xwin=
for _ in $(seq 1 200); do
  if ! kill -0 "$wpid" 2>/dev/null; then
    echo "with-weston: weston did not start" >&2; cat "$dir/weston.out" "$log" >&2 2>/dev/null || true; exit 1
  fi
  if [ -S "$XDG_RUNTIME_DIR/$socket" ] && [ -z "$xwin" ]; then
    xwin=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' "$log" | head -n1)
  fi
  if [ -n "$xwin" ] && xwininfo -id "$xwin" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    break
  fi
  sleep 0.05
done
if [ -z "$xwin" ] || ! xwininfo -id "$xwin" 2>/dev/null | grep -q 'Map State: IsViewable'; then
  echo "with-weston: weston's window did not appear" >&2; cat "$dir/weston.out" "$log" >&2 2>/dev/null || true; exit 1
fi
# Keys typed into the X server go to the focused X window: the compositor's.
xdotool windowfocus "$xwin"

if [ -n "$xwayland" ]; then
  xdisplay=
  for _ in $(seq 1 200); do
    xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n1)
    [ -n "$xdisplay" ] && break
    sleep 0.05
  done
  [ -n "$xdisplay" ] || { echo "with-weston: no XWayland display" >&2; cat "$log" >&2; exit 1; }
  export SAPIENTA_XWAYLAND_DISPLAY="$xdisplay"
fi

export WAYLAND_DISPLAY="$socket"
export QT_QPA_PLATFORM=wayland
export SAPIENTA_WESTON_LOG="$log"
export SAPIENTA_WESTON_XWINDOW="$xwin"
"$@"
