# Sourced by the wrappers that start parts of a desktop session of their own
# (with-mutter.sh, with-kwin.sh, with-speech-session.sh): what each needs
# before its own part starts.
#   . private-session.sh NAME
# Sets `dir`, a folder removed at exit, and `pids`: processes a wrapper
# starts are added to it, and are stopped at exit, the last one first.
# Exports a private HOME, XDG_RUNTIME_DIR and XDG_* folders under $dir, and
# unsets WAYLAND_DISPLAY and SESSION_MANAGER, so nothing of the user's
# session is used or written.
# Functions:
#   fail MESSAGE...      prints "NAME: MESSAGE", the tail of each log in $dir,
#                        and exits 1
#   waitfor COMMAND...   tries a command for up to 10 s
#   start_session_bus    a session bus of its own; exports DBUS_SESSION_BUS_ADDRESS

session_name=${1:?name}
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
fail() {
  local f
  echo "$session_name: $*" >&2
  for f in "$dir"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
waitfor() {
  local _
  for _ in $(seq 1 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
start_session_bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
  pids+=($!)
  waitfor test -s "$dir/bus" || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
}

mkdir -m 700 "$dir/runtime" "$dir/home"
export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home"
export XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export XDG_CACHE_HOME="$dir/home/.cache" XDG_STATE_HOME="$dir/home/.local/state"
unset WAYLAND_DISPLAY SESSION_MANAGER
