#!/usr/bin/env bash
# Runs a command under a real window manager, openbox, in the X server that
# with-xvfb.sh started: windows get a frame (_NET_FRAME_EXTENTS) and the
# screen a work area (_NET_WORKAREA), as on a desktop.
#   with-xvfb.sh [--size WxH] with-openbox.sh command args...
# openbox runs with its default settings (not the user's) and stops when the
# command ends; the command's status is returned. Exports SAPIENTA_WM_PID
# (openbox's process).
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "with-openbox: no DISPLAY; run it inside with-xvfb.sh" >&2; exit 2; }

dir=$(mktemp -d)
opid=
cleanup() {
  if [ -n "$opid" ]; then kill "$opid" 2>/dev/null || true; wait "$opid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
opid=$!
# Ready once it has announced itself on the root window and set the work area.
for _ in $(seq 1 200); do
  if ! kill -0 "$opid" 2>/dev/null; then echo "with-openbox: openbox did not start" >&2; cat "$dir/openbox.log" >&2; exit 1; fi
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
     && xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; then
    break
  fi
  sleep 0.05
done
xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' || { echo "with-openbox: openbox did not come up" >&2; cat "$dir/openbox.log" >&2; exit 1; }
export SAPIENTA_WM_PID=$opid
"$@"
