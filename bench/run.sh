#!/usr/bin/env bash
# Runs the benchmarks on an already built Release tree (make bench builds it):
# the core draw against the bare generator, `sapienta --print` against a
# process that does nothing (or fortune), then the program and the floor in
# turns: in a private X server with its own session bus, as a desktop has one;
# the same with accessibility on; at scale 2; under two Wayland compositors,
# at scales 1 and 2.
#   bench/run.sh BUILD_DIR [ROUNDS]
# Prints the tables (bench/summarise.py); the raw samples go to
# BUILD_DIR/bench/results/. BENCH_ONLY="core print instructions x11 a11y
# scale2 fitted weston weston2 mutter mutter2" (any of them) runs only those
# sections. Nothing here fails on a figure.
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-${BENCH_ROUNDS:-9}}
only=${BENCH_ONLY:-core print instructions x11 a11y scale2 fitted weston weston2 mutter mutter2}
here=$(cd "$(dirname "$0")" && pwd)
e2e="$here/../tests/e2e"
out="$build/bench/results"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summarise() { python3 "$here/summarise.py" "$@"; }
wanted() { [[ " $only " == *" $1 "* ]]; }

# Goals (bench/summarise.py prints each ratio's 95% interval and whether the
# goal is met, missed, or not shown by it):
# - launch to window mapped, program / floor <= 1.05: the floor is the least
#   Qt Widgets program doing the same visible work (bench/floor/), measured
#   in the same run. Enough launches are made that this interval is within
#   +-3% (xbench --target-ci), so a 5% goal can be told.
# - resident memory once shown, and after the first sound, program / floor
#   <= 1.05: the same floor, which plays the same event sound the same way.
# - SPIN, key Z to bell, program / floor <= 1.05: the floor repaints 153
#   passages and rings the same bell.
# - draw, key N to repaint done, program < 16.7 ms: not a ratio but one frame
#   at 60 Hz, so a draw shows by the next frame (measured 2.5 ms).
# - Wayland, CPU time to the first frame <= 0.7 and memory once shown <= 0.5
#   of the floor's, which starts as a Qt window does by default, with EGL
#   and a GPU driver (Mesa's software one here); the program starts neither.
#   Launch to first frame <= 1.05, as on X11.
# - the core draw / 2000 bare generator calls <= 1.5: 2000 calls through the
#   same interface are what one draw must make at the least; the margin is
#   for the draw's own work per call (the index arithmetic and its checks).

# No sound server, and libcanberra kept to its PulseAudio driver, so that a
# machine with one (or a sound card) does not take the bell: both ring the X
# bell, which the driver sees. Both paths to it go through a sound thread,
# libcanberra and its driver, and a failed attempt at the server.
export CANBERRA_DRIVER=pulse PULSE_SERVER="unix:$work/no-sound-server"
peers=()
[ -x "$build/bench/sapienta_peer_gtk" ] && peers+=(--peer "gtk3=$build/bench/sapienta_peer_gtk")
[ -x "$build/bench/sapienta_peer_x11" ] && peers+=(--peer "x11=$build/bench/sapienta_peer_x11")

{
  echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "kernel:  $(uname -r); Qt $(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo '?')"
  echo

  if wanted core; then
    echo "== core: drawPassage without a toolkit against 2000 bare generator calls; unpinned, then on each vCPU"
    "$build/bench/sapienta_corebench" > "$out/core-unpinned.tsv"
    files=("$out/core-unpinned.tsv")
    if command -v taskset >/dev/null; then
      for ((cpu = 0; cpu < $(nproc); cpu++)); do
        taskset -c "$cpu" "$build/bench/sapienta_corebench" > "$out/core-cpu$cpu.tsv" && files+=("$out/core-cpu$cpu.tsv")
      done
    fi
    summarise core "${files[@]}"
    echo
  fi

  if wanted print; then
    echo "== sapienta --print under env -i, against $([ -x /usr/games/fortune ] && echo /usr/games/fortune || echo true), in turns"
    "$here/print/print.sh" "$build/sapienta" "$out/print.tsv" "$build/bench/sapienta_print_floor" || echo "(--print could not be measured here)"
    echo
  fi

  if wanted instructions; then
    echo "== instructions from launch to the map request (callgrind, X11): the same on a busy machine as on a quiet one"
    "$e2e/with-xvfb.sh" dbus-run-session -- "$here/instructions/startup.sh" --runs 3 \
      floor="$build/bench/sapienta_floor" program="$build/sapienta" 2>"$out/instructions.log" \
      | tee "$out/instructions.txt" || echo "(instructions could not be counted here: $out/instructions.log)"
    echo
  fi

  if wanted x11; then
    echo "== X11 (Xvfb 1920x1080): the program against the floor, in turns; peers beside the floor"
    "$e2e/with-xvfb.sh" dbus-run-session -- \
      "$build/bench/sapienta_xbench" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
      --workdir "$work" --rounds "$rounds" --draws 10 --spins 5 --startups 4 "${peers[@]}" \
      --target-ci 3 --max-startups 400 --raw "$out/window.tsv" 2>"$out/window.log" || echo "(the X11 run failed: $out/window.log)"
    summarise window "$out/window.tsv"
    echo
  fi

  if wanted a11y; then
    echo "== X11 with accessibility on: the accessibility bus, a screen reader's flag on it, a listener"
    "$e2e/with-xvfb.sh" dbus-run-session -- "$here/a11y/with-a11y.sh" \
      "$build/bench/sapienta_xbench" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
      --workdir "$work" --rounds $(((rounds + 1) / 2)) --draws 10 --spins 5 --startups 4 \
      --target-ci 3 --max-startups 250 --raw "$out/a11y.tsv" 2>"$out/a11y.log" \
      || echo "(accessibility could not be measured here: $out/a11y.log)"
    summarise window "$out/a11y.tsv"
    echo
  fi

  if wanted scale2; then
    echo "== scale 2 (QT_SCALE_FACTOR=2) on a 3840x2160 screen, where neither side has to shrink"
    QT_SCALE_FACTOR=2 "$e2e/with-xvfb.sh" --size 3840x2160 dbus-run-session -- \
      "$build/bench/sapienta_xbench" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
      --workdir "$work" --rounds $(((rounds + 1) / 2)) --draws 5 --spins 3 --startups 4 \
      --target-ci 3 --max-startups 150 --raw "$out/scale2.tsv" 2>"$out/scale2.log" || echo "(the scale 2 run failed: $out/scale2.log)"
    summarise window "$out/scale2.tsv"
    echo
  fi

  if wanted fitted; then
    echo "== scale 2 on a 1920x1080 screen: the program fits its window to the screen, the floor does not (not like for like)"
    QT_SCALE_FACTOR=2 "$e2e/with-xvfb.sh" --size 1920x1080 dbus-run-session -- \
      "$build/bench/sapienta_xbench" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
      --workdir "$work" --rounds 3 --draws 5 --spins 3 --startups 4 \
      --raw "$out/fitted.tsv" 2>"$out/fitted.log" || echo "(the fitted run failed: $out/fitted.log)"
    summarise window "$out/fitted.tsv"
    echo
  fi

  launches=$((rounds * 5))
  # name, what the table says, the X screen, the compositor's wrapper and
  # its arguments. At scale 2 the screen is 2560x1600 (1280x800 of a
  # window's units), where neither side has to shrink.
  wayland_peers=()
  [ -x "$build/bench/sapienta_peer_gtk" ] && wayland_peers+=(--peer "gtk3=$build/bench/sapienta_peer_gtk")
  while IFS='|' read -r name title size wrapper; do
    wanted "$name" || continue
    echo "== Wayland, $title: both native Wayland clients, in turns; the GTK 3 peer beside"
    # shellcheck disable=SC2086  # the wrapper's words
    "$e2e/with-xvfb.sh" --size "$size" dbus-run-session -- $wrapper \
      python3 "$here/wayland/startup.py" --program "$build/sapienta" --floor "$build/bench/sapienta_floor" \
      "${wayland_peers[@]}" --launches "$launches" --target-ci 3 --max-launches 200 --raw "$out/$name.tsv" \
      2>"$out/$name.log" || echo "($name could not be measured here: $out/$name.log)"
    summarise wayland "$out/$name.tsv"
    echo
  done <<EOF_LINES
weston|weston nested in Xvfb 1920x1080|1920x1080|$e2e/with-weston.sh
weston2|weston at scale 2 nested in Xvfb 2560x1600|2560x1600|$e2e/with-weston.sh --scale 2
mutter|mutter --nested in Xvfb 1920x1080|1920x1080|$e2e/with-mutter.sh --wayland 1920x1080 1
mutter2|mutter --nested at scale 2 in Xvfb 2560x1600|2560x1600|$e2e/with-mutter.sh --wayland 2560x1600 2
EOF_LINES
} | tee "$out/summary.txt"
echo "(raw samples: $out)"
