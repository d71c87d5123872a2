#!/usr/bin/env bash
# Runs a command with a PulseAudio server of its own: a private runtime folder
# with the server's socket, and one null sink, the default, whose monitor a
# test records what was played from. The server ends with the command.
#   with-pulseaudio.sh command args...
# Exports PULSE_SERVER (the socket), PULSE_SINK (the sink's name; record from
# "$PULSE_SINK.monitor"), XDG_RUNTIME_DIR and HOME (both private).
set -euo pipefail

dir=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -m 700 "$dir/runtime" "$dir/home"
export XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
sink=test_sink
socket="$dir/runtime/native"
# -n: no default script, only the modules named here (no devices, no D-Bus).
# norewinds: without it the idle null sink renders far ahead and its monitor
# hands out silence for a sound that starts meanwhile.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr \
  --log-level="${PULSE_LOG_LEVEL:-warning}" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-null-sink sink_name=$sink rate=44100 channels=2 norewinds=1" \
  2>"$dir/pulseaudio.log" &
pid=$!
export PULSE_SERVER="unix:$socket" PULSE_SINK="$sink"
for _ in $(seq 1 200); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$pid" 2>/dev/null; then cat "$dir/pulseaudio.log" >&2; exit 1; fi
  sleep 0.05
done
pactl info >/dev/null 2>&1 || { echo "with-pulseaudio: the server did not answer" >&2; cat "$dir/pulseaudio.log" >&2; exit 1; }
"$@" || {
  status=$?
  if [ -s "$dir/pulseaudio.log" ]; then echo "with-pulseaudio: server log:" >&2; cat "$dir/pulseaudio.log" >&2; fi
  exit "$status"
}
