#!/usr/bin/env bash
# Runs the benchmarks on an already built Release tree (make bench builds it):
# the core draw against the bare generator, then the program and the floor in
# turns in one private X server with its own session bus, as a desktop has.
#   bench/run.sh BUILD_DIR [ROUNDS]
# Prints the tables; the raw samples go to BUILD_DIR/bench/results/.
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-${BENCH_ROUNDS:-9}}
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench/results"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "kernel:  $(uname -r); Qt $(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo '?')"
  echo
  # Goal: draw / bare <= 1.5. The floor is the bare generator: 2000 calls
  # through the same interface are what one draw must make at the least. The
  # margin of 50% is for the draw's own work per call (the index arithmetic
  # and its overflow and floating-point checks); with the checks off the
  # loop's path for in-range values, a draw measured 0.79 to 1.12 pinned on
  # each vCPU tried.
  echo "== core: drawPassage without a toolkit against 2000 bare generator calls"
  "$build/bench/sapienta_corebench" | tee "$out/core.tsv" | awk -F'\t' '{
    printf "%-30s %10s %10s %7s  %-4s  %s\n", "median of", "draw", "bare", "ratio", "unit", "goal";
    printf "%-30s %10.2f %10.2f %7.3f  %-4s  %s\n", "drawPassage / 2000 RandomNext", $3, $5, $7, "us", "ratio <= 1.5" }'
  echo
  # Goals (printed by the driver, bench/driver/xbench.cpp):
  # - launch to window mapped, program / floor <= 1.05: the floor is the least
  #   Qt Widgets program doing the same visible work (bench/floor/), measured
  #   in the same run; 5% is the run-to-run spread of this ratio measured here,
  #   so a program that costs nothing beyond Qt stays under it.
  # - resident memory once shown, program / floor <= 1.05: the same floor; the
  #   ratio is steady to 0.1%, so 5% leaves room for the catalogue and the
  #   logic (measured 1.004).
  # - SPIN, key Z to bell, program / floor <= 1.05: the floor repaints 153
  #   passages and beeps; 5% is again the measured run-to-run spread.
  # - draw, key N to repaint done, program < 16.7 ms: not a ratio but one frame
  #   at 60 Hz, so a draw shows by the next frame (measured 2.5 ms).
  echo "== window: the program against the floor, $rounds launches each, in turns"
  # No sound server, and libcanberra kept to its PulseAudio driver, so that a
  # machine with one (or a sound card) does not take the program's bell: both
  # ring the X bell, which the driver sees. The program's path to it still
  # goes through its sound thread and a failed attempt at the server.
  CANBERRA_DRIVER=pulse PULSE_SERVER="unix:$work/no-sound-server" \
  "$here/../tests/e2e/with-xvfb.sh" dbus-run-session -- \
    "$build/bench/sapienta_xbench" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
    --rounds "$rounds" --draws 10 --spins 5 --startups 4 --workdir "$work" --raw "$out/window.tsv"
  echo
  echo "== Wayland: start-up of the program against the floor, both native Wayland clients of a nested weston, $rounds launches each"
  "$here/../tests/e2e/with-xvfb.sh" dbus-run-session -- "$here/../tests/e2e/with-weston.sh" \
    python3 "$here/wayland/startup.py" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
    --rounds "$rounds" --raw "$out/wayland.tsv" 2>/dev/null || echo "(the Wayland start-up could not be measured here)"
} | tee "$out/summary.txt"
echo "(raw samples: $out)"
