#!/usr/bin/env bash
# Runs a command with KDE's compositor and window manager, KWin, in the X
# server that with-xvfb.sh started, with a session bus of its own:
#   with-xvfb.sh with-kwin.sh WIDTHxHEIGHT SCALE command args...
#     KWin as a Wayland compositor nested in that server. WIDTHxHEIGHT is the
#     output in KWin's logical pixels, SCALE its scale: 960x540 at scale 2 is
#     a 1920x1080 output. KWin runs from a copy without the file capability
#     the package gives it, which a sandbox may refuse to execute; the copy
#     keeps its name, which KWin's own platform plugin checks. Exports
#     WAYLAND_DISPLAY.
#   with-xvfb.sh [--size WxH] with-kwin.sh --x11 [--dpi DPI] command args...
#     KWin as the X11 window manager of that server (Plasma's X11 session),
#     drawing its own title bars. With --dpi, the X resource Xft.dpi is DPI
#     first, as a scaled desktop sets it: KWin's title bar and the program
#     both follow it. Exports SAPIENTA_WM_PID (KWin's process).
# KWin stops when the command ends; the command's status is returned.
set -euo pipefail
: "${DISPLAY:?run under with-xvfb.sh}"

. "$(dirname "$0")/private-session.sh" with-kwin
unset QT_QPA_PLATFORM
start_session_bus

if [ "${1:-}" = "--x11" ]; then
  shift
  if [ "${1:-}" = "--dpi" ]; then
    # The server keeps its resources while clients come and go (Xvfb -noreset).
    echo "Xft.dpi: ${2:?DPI}" | xrdb -nocpp -merge
    shift 2
  fi
  kwin_x11 --replace >"$dir/kwin.log" 2>&1 &
  pids+=($!)
  export SAPIENTA_WM_PID=$!
  # Managing windows once it has announced itself on the root window.
  waitfor $! KWin sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
else
  size=${1:?WIDTHxHEIGHT}; scale=${2:?SCALE}; shift 2
  mkdir "$dir/bin"
  cp "$(command -v kwin_wayland)" "$dir/bin/kwin_wayland"
  "$dir/bin/kwin_wayland" --x11-display "$DISPLAY" --socket kwin-test --width "${size%x*}" --height "${size#*x}" \
    --scale "$scale" >"$dir/kwin.log" 2>&1 &
  pids+=($!)
  waitfor $! KWin test -S "$XDG_RUNTIME_DIR/kwin-test"
  export WAYLAND_DISPLAY=kwin-test
fi
run_command "$@"
exit "$status"
