#!/usr/bin/env bash
# Instructions from launch to the window's map request, counted by callgrind:
# every thread's, the dynamic loader's included, up to the first call of
# xcb_map_window (the request that maps the window), where callgrind dumps.
# A program that execs another on its way to the window (the program users
# run starts the window's program so) is followed across the exec, and both
# are counted: callgrind also dumps at the call of execv, so the part before
# the exec is added to the part after it. A count does not depend on the
# machine's load, so a difference of a fraction of a per cent between two
# programs shows in one run; what it does not see is time spent waiting (the
# X server, the disk) and in the kernel (the exec itself among it).
# Run inside an X server with a session bus (bench/run.sh does):
#   bench/instructions/startup.sh [--runs N] NAME=PROGRAM...
# Prints one line per program: the median of N runs (3 unless given), the
# spread, and the ratio to the first program named; for a program that
# execs, how much of it came before the exec.
set -euo pipefail

runs=3
if [ "${1:-}" = "--runs" ]; then runs=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: startup.sh [--runs N] NAME=PROGRAM..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "startup.sh: valgrind not installed (tools/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" QT_QPA_PLATFORM=xcb

# Whether a callgrind part is of the program as it was started (its "cmd:").
is_run_of() {
  local cmd
  cmd=$(sed -n 's/^cmd: *//p' "$1" | head -n1)
  [ "$cmd" = "$2" ] || [ "${cmd#"$2 "}" != "$cmd" ]
}

# One count: callgrind writes a part when execv is called and one when the
# map request is made; the program is stopped then. Both processes have the
# same pid, so the same file names: the part before the exec is moved aside
# as soon as it is written, long before the window's program gets to its
# map (seconds under callgrind), and each part is checked to be what it
# should (its trigger, its program), so a part lost is an error, never a
# wrong count. Prints the total and the part before the exec (0 if none).
count() {
  local out=$1 program=$2 vg part before=0 total
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out.%p" \
    --dump-before=execv --dump-before=xcb_map_window "$program" >/dev/null 2>"$out.log" &
  vg=$!
  for _ in $(seq 1 12000); do
    part=$(compgen -G "$out.*.1" | head -n1) || part=
    if [ -n "$part" ]; then
      if grep -q '^desc: Trigger: --dump-before=execv' "$part" && [ ! -e "$out.exec" ]; then
        mv "$part" "$out.exec"
        continue
      fi
      grep -q '^desc: Trigger: --dump-before=xcb_map_window' "$part" && break
    fi
    kill -0 "$vg" 2>/dev/null || break
    sleep 0.01
  done
  kill "$vg" 2>/dev/null || true
  wait "$vg" 2>/dev/null || true
  part=$(compgen -G "$out.*.1" | head -n1) || { echo "no map request ($out.log)" >&2; return 1; }
  grep -q '^desc: Trigger: --dump-before=xcb_map_window' "$part" \
    || { echo "the part at the map request was not written ($out.log)" >&2; return 1; }
  if [ -e "$out.exec" ]; then
    is_run_of "$out.exec" "$program" \
      || { echo "an exec by another program than $program ($out.exec)" >&2; return 1; }
    before=$(sed -n 's/^summary: *//p' "$out.exec" | head -n1)
  elif ! is_run_of "$part" "$program"; then
    echo "$program exec'd another program, and the part before the exec was lost ($out.log)" >&2
    return 1
  fi
  total=$(($(sed -n 's/^summary: *//p' "$part" | head -n1) + before))
  echo "$total $before"
}

names=()
for arg in "$@"; do names+=("${arg%%=*}"); done
# In turns, so that each program's runs are spread over the same time.
for ((r = 0; r < runs; r++)); do
  for arg in "$@"; do
    name=${arg%%=*}
    counted=$(count "$work/$name-$r" "${arg#*=}")
    echo "${counted% *}" >> "$work/$name.counts"
    echo "${counted#* }" >> "$work/$name.before-exec"
  done
done

median() { sort -n "$1" | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
first=
for name in "${names[@]}"; do
  total=$(median "$work/$name.counts")
  spread=$(sort -n "$work/$name.counts" | awk 'NR==1{lo=$1} {hi=$1} END{printf "%.2f", (hi-lo)/lo*100}')
  [ -n "$first" ] || first=$total
  before=$(median "$work/$name.before-exec")
  line=$(printf '%-12s %12.0f instructions to the map request   spread %s%%   ratio %.4f' \
    "$name" "$total" "$spread" "$(awk -v a="$total" -v b="$first" 'BEGIN{print a/b}')")
  if [ "${before%.*}" != 0 ]; then
    line+=$(printf '   (%.0f of them before its exec)' "$before")
  fi
  echo "$line"
done
