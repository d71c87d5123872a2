# Sourced by every wrapper that starts a part of the test's desktop session
# (with-xvfb.sh, with-openbox.sh, with-pulseaudio.sh, with-weston.sh,
# with-mutter.sh, with-kwin.sh, with-speech-session.sh): what each needs
# before its own part starts.
#   . private-session.sh NAME
# Sets `dir`, a folder of the wrapper's own for its logs, removed at exit,
# and `pids`: processes a wrapper starts are added to it, and are stopped at
# exit, the last one first.
# The outermost wrapper makes the session's private HOME, XDG_RUNTIME_DIR and
# XDG_* folders and exports them (SAPIENTA_PRIVATE_SESSION names their
# folder); it unsets WAYLAND_DISPLAY, SESSION_MANAGER,
# DBUS_SESSION_BUS_ADDRESS and AT_SPI_BUS_ADDRESS, so nothing of the user's
# session is used or written: on a desktop with a screen reader, the test's
# windows would otherwise join its accessibility bus, and it would hold
# their keys and read them out. A wrapper inside it keeps them: the sockets of one test's servers
# share one runtime folder.
# Functions:
#   fail MESSAGE...          prints "NAME: MESSAGE", the tail of each log in
#                            $dir, and exits 1
#   waitfor PID WHAT COMMAND...
#                            tries COMMAND until it succeeds, as long as the
#                            process PID (the server that is starting) is
#                            alive, for up to SAPIENTA_START_SECONDS (60) s;
#                            else fails, saying that WHAT ended or did not
#                            come up in time. A loaded machine starts servers
#                            slowly; one that has ended will not start.
#   start_session_bus        a session bus of its own; exports DBUS_SESSION_BUS_ADDRESS
#   run_command COMMAND...   runs the command; sets `status` to its status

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
  local pid=$1 what=$2 seconds=${SAPIENTA_START_SECONDS:-60} started=$SECONDS
  shift 2
  until "$@" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || fail "$what ended before it came up"
    ((SECONDS - started < seconds)) || fail "$what did not come up within $seconds s"
    sleep 0.05
  done
}
start_session_bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>"$dir/dbus.log" &
  pids+=($!)
  waitfor $! "the session bus" test -s "$dir/bus"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
}
run_command() {
  set +e
  "$@"
  status=$?
  set -e
}

if [ -z "${SAPIENTA_PRIVATE_SESSION:-}" ] || [ ! -d "$SAPIENTA_PRIVATE_SESSION" ]; then
  mkdir -m 700 "$dir/session" "$dir/session/runtime" "$dir/session/home"
  export SAPIENTA_PRIVATE_SESSION="$dir/session"
  export XDG_RUNTIME_DIR="$dir/session/runtime" HOME="$dir/session/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
fi
