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

. "$(dirname "$0")/private-session.sh" with-kwin
mkdir "$dir/bin"
unset QT_QPA_PLATFORM
cp "$(command -v kwin_wayland)" "$dir/bin/kwin_wayland"
start_session_bus

"$dir/bin/kwin_wayland" --x11-display "$DISPLAY" --socket kwin-test --width "${size%x*}" --height "${size#*x}" \
  --scale "$scale" >"$dir/kwin.log" 2>&1 &
pids+=($!)
waitfor $! KWin test -S "$XDG_RUNTIME_DIR/kwin-test"
export WAYLAND_DISPLAY=kwin-test
run_command "$@"
exit "$status"
