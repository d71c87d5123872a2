#!/usr/bin/env bash
# Runs a command under a real window manager, openbox, in the X server that
# with-xvfb.sh started: windows get a frame (_NET_FRAME_EXTENTS) and the
# screen a work area (_NET_WORKAREA), as on a desktop.
#   with-xvfb.sh [--size WxH] with-openbox.sh command args...
# openbox runs with its default settings (not the user's) and stops when the
# command ends; the command's status is returned. Exports SAPIENTA_WM_PID
# (openbox's process).
set -euo pipefail
: "${DISPLAY:?run under with-xvfb.sh}"

. "$(dirname "$0")/private-session.sh" with-openbox
XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
pids+=($!)
export SAPIENTA_WM_PID=$!
# Ready once it has announced itself on the root window and set the work area.
waitfor "$SAPIENTA_WM_PID" openbox sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && xprop -root _NET_WORKAREA | grep -q "="'
run_command "$@"
exit "$status"
