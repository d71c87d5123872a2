#!/usr/bin/env bash
# Runs a command with a PulseAudio server of its own, in the private session
# of with-xvfb.sh (or one of its own): one null sink, the default, whose
# monitor a test records what was played from. The server ends with the
# command.
#   with-pulseaudio.sh command args...
# Exports PULSE_SERVER (the socket), PULSE_SINK (the sink's name; record from
# "$PULSE_SINK.monitor") and PULSE_RUNTIME_PATH.
set -euo pipefail

. "$(dirname "$0")/private-session.sh" with-pulseaudio
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
sink=test_sink
socket="$dir/native"
# -n: no default script, only the modules named here (no devices, no D-Bus).
# norewinds: without it the idle null sink renders far ahead and its monitor
# hands out silence for a sound that starts meanwhile.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr \
  --log-level="${PULSE_LOG_LEVEL:-warning}" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-null-sink sink_name=$sink rate=44100 channels=2 norewinds=1" \
  2>"$dir/pulseaudio.log" &
pids+=($!)
export PULSE_SERVER="unix:$socket" PULSE_SINK="$sink"
waitfor $! PulseAudio pactl info
run_command "$@"
if [ "$status" -ne 0 ] && [ -s "$dir/pulseaudio.log" ]; then
  echo "with-pulseaudio: server log:" >&2; cat "$dir/pulseaudio.log" >&2
fi
exit "$status"
