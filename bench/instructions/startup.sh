#!/usr/bin/env bash
# Instructions from launch to the window's map request, counted by callgrind:
# every thread's, the dynamic loader's included, up to the first call of
# xcb_map_window (the request that maps the window), where callgrind dumps.
# The count does not depend on the machine's load, so a difference of a
# fraction of a per cent between two programs shows in one run; what it does
# not see is time spent waiting (the X server, the disk) and in the kernel.
# Run inside an X server with a session bus (bench/run.sh does):
#   bench/instructions/startup.sh [--runs N] NAME=PROGRAM...
# Prints one line per program: the median of N runs (3 unless given), the
# spread, and the ratio to the first program named.
set -euo pipefail

runs=3
if [ "${1:-}" = "--runs" ]; then runs=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: startup.sh [--runs N] NAME=PROGRAM..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "startup.sh: valgrind not installed (tools/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" QT_QPA_PLATFORM=xcb

# One count: callgrind writes its first part when the map request is made;
# the program is stopped then.
count() {
  local out=$1 program=$2 vg
  valgrind --tool=callgrind --callgrind-out-file="$out.%p" --dump-before=xcb_map_window \
    "$program" >/dev/null 2>"$out.log" &
  vg=$!
  for _ in $(seq 1 1200); do
    compgen -G "$out.*.1" >/dev/null && break
    kill -0 "$vg" 2>/dev/null || break
    sleep 0.1
  done
  kill "$vg" 2>/dev/null || true
  wait "$vg" 2>/dev/null || true
  local part
  part=$(compgen -G "$out.*.1" | head -n1) || { echo "no map request ($out.log)" >&2; return 1; }
  sed -n 's/^summary: *//p' "$part" | head -n1
}

names=()
for arg in "$@"; do names+=("${arg%%=*}"); done
# In turns, so that each program's runs are spread over the same time.
for ((r = 0; r < runs; r++)); do
  for arg in "$@"; do
    name=${arg%%=*}
    echo "$(count "$work/$name-$r" "${arg#*=}")" >> "$work/$name.counts"
  done
done

first=
for name in "${names[@]}"; do
  median=$(sort -n "$work/$name.counts" | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
  spread=$(sort -n "$work/$name.counts" | awk 'NR==1{lo=$1} {hi=$1} END{printf "%.2f", (hi-lo)/lo*100}')
  [ -n "$first" ] || first=$median
  printf '%-12s %12.0f instructions to the map request   spread %s%%   ratio %.4f\n' \
    "$name" "$median" "$spread" "$(awk -v a="$median" -v b="$first" 'BEGIN{print a/b}')"
done
