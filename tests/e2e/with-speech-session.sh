#!/usr/bin/env bash
# Runs a command inside a desktop session of its own, as a blind user has it,
# on the X display that with-xvfb.sh started, under the window manager of
# with-openbox.sh and the sound server of with-pulseaudio.sh: a session bus
# with the accessibility bus, the speech server, and a copy of the screen
# reader's launcher for the test to start.
#   with-xvfb.sh with-openbox.sh with-pulseaudio.sh with-speech-session.sh command args...
# SAPIENTA_AT_SPI_BUS_LAUNCHER names the accessibility bus's launcher (CMake
# finds it). Runs in with-xvfb.sh's private session (private-session.sh).
# Exports DBUS_SESSION_BUS_ADDRESS, SAPIENTA_SCREENREADER (the launcher copy,
# run with /usr/bin/python3) and SAPIENTA_SESSION_DIR (a folder for its
# preferences and log).
set -euo pipefail

: "${DISPLAY:?run under with-xvfb.sh}"
: "${PULSE_SERVER:?run under with-pulseaudio.sh}"
: "${SAPIENTA_AT_SPI_BUS_LAUNCHER:?name the accessibility bus launcher}"
. "$(dirname "$0")/private-session.sh" with-speech-session
# The session bus; the accessibility registry is started on it by activation.
start_session_bus

# The window manager's window activation is what the screen reader follows.
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "no window manager; run under with-openbox.sh"

"$SAPIENTA_AT_SPI_BUS_LAUNCHER" --launch-immediately >"$dir/atspi.log" 2>&1 &
pids+=($!)
waitfor $! "the accessibility bus" \
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress

# The speech server in the foreground, never timing out; the screen reader
# finds its socket under XDG_RUNTIME_DIR.
speech-dispatcher --run-single --timeout 0 >"$dir/speechd.log" 2>&1 &
pids+=($!)
waitfor $! speech-dispatcher test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"

# The screen reader's launcher, with two changes for a test: its debug log is
# written line by line (the test reads it while it runs), and it does not go
# by the name that its single-instance check looks for, so a test run beside
# a desktop's own screen reader (or another test run) neither stops nor is
# stopped by it. Everything it runs is the installed screen reader.
reader="$dir/screenreader-launcher.py"
sed -e "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" \
    -e "s/setProcessName('orca')/setProcessName('sapienta-sr')/" \
    -e "s/^    if otherOrcas():/    if False:/" /usr/bin/orca >"$reader"
for change in "buffering=1" "setProcessName('sapienta-sr')" "    if False:"; do
  grep -qF "$change" "$reader" || fail "the screen reader's launcher has changed; cannot apply: $change"
done
export SAPIENTA_SCREENREADER="$reader" SAPIENTA_SESSION_DIR="$dir"

run_command "$@"
exit "$status"
