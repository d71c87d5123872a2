#!/usr/bin/env bash
# How long `sapienta --print` takes, beside a baseline run the same way:
# /usr/games/fortune where it is installed (what a shell's start-up file runs
# for the same purpose), else `true` (only the cost of starting a process);
# and, where given, a program that loads the same Qt libraries and does
# nothing (bench/print/loadonly.cpp), the least a program with a Qt window
# can take. All run under `env -i`, their output to /dev/null, in turns.
#   bench/print/print.sh PROGRAM [RAW_FILE [LOAD_ONLY_PROGRAM]]
# With hyperfine, hyperfine measures; else blocks of calls are timed with
# `date +%s%N` and divided. Prints a small table; never fails on a figure,
# and says so when it could not measure.
set -u

program=${1:?usage: bench/print/print.sh PROGRAM [RAW_FILE [LOAD_ONLY_PROGRAM]]}
raw=${2:-/dev/null}
loadonly=${3:-}
runs=${PRINT_BENCH_RUNS:-200}
if [ -x /usr/games/fortune ]; then
  baseline=/usr/games/fortune
else
  baseline=$(command -v true)
fi

if ! env -i "$program" --print >/dev/null 2>&1; then
  echo "(sapienta --print did not run here: nothing measured)"
  exit 0
fi
names=("sapienta --print" "$baseline")
commands=("$program --print" "$baseline")
if [ -n "$loadonly" ] && [ -x "$loadonly" ]; then
  names+=("Qt libraries loaded, nothing done")
  commands+=("$loadonly")
fi

scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT

if command -v hyperfine >/dev/null; then
  hyperfined=()
  for c in "${commands[@]}"; do hyperfined+=("env -i $c"); done
  if hyperfine -N --warmup 20 --runs "$runs" --export-json "$scratch" --style none "${hyperfined[@]}" >/dev/null 2>&1; then
    cp "$scratch" "$raw" 2>/dev/null
    python3 - "$scratch" "${names[@]}" <<'PY' || echo "(hyperfine's results could not be read)"
import json, sys
results = json.load(open(sys.argv[1]))["results"]
print(f"{'command (under env -i)':<36} {'median ms':>10} {'mean ms':>9} {'sd ms':>7} {'runs':>5}")
for name, r in zip(sys.argv[2:], results):
    print(f"{name:<36} {r['median'] * 1e3:>10.2f} {r['mean'] * 1e3:>9.2f} {r['stddev'] * 1e3:>7.2f} {len(r['times']):>5}")
print(f"--print minus {sys.argv[3]}: {(results[0]['median'] - results[1]['median']) * 1e3:.2f} ms (medians)")
PY
    echo "(measured with hyperfine, $runs runs a side)"
    exit 0
  fi
  echo "(hyperfine failed; timing blocks with date instead)"
fi

# Blocks of calls timed as a whole, the sides in turns, so that all meet the
# same load; a block's time over its calls is one sample.
block=10
blocks=$(((runs + block - 1) / block))
time_block() {
  local start end i
  start=$(date +%s%N)
  # The command's words split on purpose: a path and its one option.
  # shellcheck disable=SC2086
  for ((i = 0; i < block; i++)); do env -i $1 >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(((end - start) / block))
}
for c in "${commands[@]}"; do time_block "$c" >/dev/null; done # warm the caches
for ((b = 0; b < blocks; b++)); do
  for i in "${!commands[@]}"; do
    printf '%s\t%s\n' "$i" "$(time_block "${commands[$i]}")"
  done
done >"$scratch" 2>/dev/null
cp "$scratch" "$raw" 2>/dev/null
python3 - "$scratch" "$block" "${names[@]}" <<'PY' || echo "(the samples could not be summarised)"
import statistics, sys
names = sys.argv[3:]
samples = {i: [] for i in range(len(names))}
for line in open(sys.argv[1]):
    side, ns = line.split("\t")
    samples[int(side)].append(int(ns) / 1e6)
print(f"{'command (under env -i)':<36} {'median ms':>10} {'q1 ms':>8} {'q3 ms':>8} {'blocks':>7}")
for i, name in enumerate(names):
    xs = samples[i]
    q = statistics.quantiles(xs, n=4)
    print(f"{name:<36} {statistics.median(xs):>10.2f} {q[0]:>8.2f} {q[2]:>8.2f} {len(xs):>7}")
median = lambda i: statistics.median(samples[i])
print(f"--print minus {names[1]}: {median(0) - median(1):.2f} ms", end="")
if len(names) > 2:
    print(f"; minus the Qt libraries alone: {median(0) - median(2):.2f} ms", end="")
print(f" (medians; each sample a block of {sys.argv[2]} calls timed with date +%s%N, divided)")
PY
exit 0
