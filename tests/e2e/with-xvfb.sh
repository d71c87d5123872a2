#!/usr/bin/env bash
# Runs a command with its own X server: starts Xvfb on a free display number,
# exports DISPLAY, runs the command, stops the server. Each test gets its own
# display, so tests run in parallel without seeing one another's windows, and
# its own private session (private-session.sh): HOME, XDG_RUNTIME_DIR and the
# XDG_* folders, shared by the wrappers it runs.
#   with-xvfb.sh [--size WxH] command args...
set -euo pipefail

size=1920x1080
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

. "$(dirname "$0")/private-session.sh" with-xvfb
# -displayfd: the server picks a free number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
waitfor $! Xvfb test -s "$dir/display"
export DISPLAY=":$(head -n1 "$dir/display")"
run_command "$@"
exit "$status"
