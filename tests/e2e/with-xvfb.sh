#!/usr/bin/env bash
# Runs a command with its own X server: starts Xvfb on a free display number,
# exports DISPLAY, runs the command, stops the server. Each test gets its own
# display, so tests run in parallel without seeing one another's windows.
#   with-xvfb.sh [--size WxH] command args...
set -euo pipefail

size=1920x1080
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

dir=$(mktemp -d)
trap 'kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; rm -rf "$dir"' EXIT
# -displayfd: the server picks a free number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xpid" 2>/dev/null; then cat "$dir/xvfb.log" >&2; exit 1; fi
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-xvfb: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
"$@"
