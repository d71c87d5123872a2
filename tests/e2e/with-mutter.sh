#!/usr/bin/env bash
# Runs a command under GNOME's window manager and compositor, mutter, with a
# session bus of its own (mutter wants one), in the X server that
# with-xvfb.sh started:
#   with-xvfb.sh with-mutter.sh --x11 command args...
#     mutter as the X11 window manager of that server;
#   with-xvfb.sh --size WxH with-mutter.sh --wayland MODE SCALE [--panel PX] command args...
#     mutter as a Wayland compositor nested in it, its one output MODE
#     (1920x1080) at monitor scale SCALE; exports WAYLAND_DISPLAY. With
#     --panel, a panel PX device pixels high along the top (an X11 dock
#     through mutter's XWayland, as GNOME's top bar takes room), and the
#     command starts once mutter's work area leaves it out; exports
#     SAPIENTA_PANEL_HEIGHT=PX.
# Exports SAPIENTA_WM_PID (mutter's process). mutter stops when the command
# ends; the command's status is returned.
set -euo pipefail
: "${DISPLAY:?run under with-xvfb.sh}"

mode=${1:?--x11 or --wayland}; shift
. "$(dirname "$0")/private-session.sh" with-mutter
# Default settings, not a user's; nothing written anywhere.
export GSETTINGS_BACKEND=memory
start_session_bus

case "$mode" in
  --x11)
    mutter --x11 --replace --sm-disable >"$dir/mutter.log" 2>&1 &
    pids+=($!)
    wm_pid=$!
    waitfor "$wm_pid" mutter sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
    ;;
  --wayland)
    size=${1:?mode}; scale=${2:?scale}; shift 2
    panel=
    if [ "${1:-}" = "--panel" ]; then panel=${2:?height}; shift 2; fi
    x11=(--no-x11)
    [ -n "$panel" ] && x11=()
    MUTTER_DEBUG_DUMMY_MODE_SPECS="$size" MUTTER_DEBUG_DUMMY_MONITOR_SCALES="$scale" \
      mutter --nested --wayland "${x11[@]}" --wayland-display=mutter-test --sm-disable >"$dir/mutter.log" 2>&1 &
    pids+=($!)
    wm_pid=$!
    waitfor "$wm_pid" mutter test -S "$XDG_RUNTIME_DIR/mutter-test"
    if [ -n "$panel" ]; then
      waitfor "$wm_pid" "mutter's XWayland" grep -q "Using public X11 display" "$dir/mutter.log"
      xwayland=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$dir/mutter.log")
      auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n1)
      DISPLAY=$xwayland XAUTHORITY=$auth GDK_BACKEND=x11 /usr/bin/python3 "$(dirname "$0")/panel.py" "$panel" \
        >"$dir/panel.log" 2>&1 &
      pids+=($!)
      waitfor $! "the panel's room in the work area" \
        sh -c "DISPLAY=$xwayland XAUTHORITY=$auth xprop -root _NET_WORKAREA | grep -q '= 0, $panel,'"
      export SAPIENTA_PANEL_HEIGHT=$panel
    fi
    export WAYLAND_DISPLAY=mutter-test
    ;;
  *) fail "unknown mode $mode" ;;
esac
export SAPIENTA_WM_PID=$wm_pid
kill -0 "$SAPIENTA_WM_PID" 2>/dev/null || fail "mutter ended at once"

run_command "$@"
if ! kill -0 "$SAPIENTA_WM_PID" 2>/dev/null; then
  echo "with-mutter: mutter has ended; its log:" >&2; tail -n 20 "$dir/mutter.log" >&2
fi
exit "$status"
