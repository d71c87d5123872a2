#!/usr/bin/env bash
# Runs `make test` on a busy machine, as a newcomer's loaded desktop or a
# shared build machine has it: a fresh clone of a commit (HEAD unless given),
# and a busy loop on every core (one a core, at normal priority) while
#   all  make test on every core;
#   two  make test pinned to two cores (taskset -c 0,1; make's JOBS follows).
# Each step gets a fresh clone of its own. It tests a commit, not the work
# tree's uncommitted changes, and ends with one line a step: passed and how
# long it took, or what failed (the tests ctest names). Not part of
# `make test`: it takes a while and keeps every core busy meanwhile. The
# packages come from tools/install-deps.sh, as in make test (root or sudo).
#   tools/check-busy.sh [--only all|two] [--no-load] [--work DIR] [--keep] [REV]
# --no-load leaves the cores idle (the same runs, for a comparison); --work
# chooses the scratch folder (default a new one under /var/tmp); --keep
# keeps the clones there. The logs stay in the scratch folder.
set -euo pipefail

usage() { sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0" >&2; exit 2; }

only=(all two)
load=1
work=""
keep=0
rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --only) [ $# -ge 2 ] || usage; only=("$2"); shift 2 ;;
    --no-load) load=0; shift ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) rev=$1; shift ;;
  esac
done
for step in "${only[@]}"; do
  case "$step" in all|two) ;; *) usage ;; esac
done

say() { echo "check-busy: $*"; }
cores=$(nproc --all)
if [ "$cores" -lt 2 ] && [[ " ${only[*]} " == *" two "* ]]; then
  say "one core only: the step on two cores cannot run" >&2
  exit 2
fi

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
work=${work:-$(mktemp -d /var/tmp/sapienta-busy.XXXXXX)}
mkdir -p "$work/logs"
work=$(cd "$work" && pwd)

busy=()
stop_load() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
cleanup() {
  local status=$?
  stop_load
  say "logs in $work/logs"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "commit $(git -C "$repo" log -1 --format='%h %s' "$commit")"
if [ "$load" -eq 1 ]; then
  # One loop pinned to each core, so that every core, the two of the
  # pinned step included, is shared with one.
  for ((core = 0; core < cores; core++)); do
    taskset -c "$core" sh -c 'while :; do :; done' &
    busy+=($!)
  done
  say "a busy loop on each of the $cores cores"
fi

report=()
for step in "${only[@]}"; do
  tree="$work/$step"
  log="$work/logs/$step.log"
  rm -rf "$tree"
  git clone -q --no-local "$repo" "$tree"
  git -C "$tree" checkout -q --detach "$commit"
  pin=()
  what="make test on every core"
  if [ "$step" = two ]; then
    pin=(taskset -c 0,1)
    what="make test on cores 0 and 1"
  fi
  say "$step: $what (log: $log)"
  started=$SECONDS
  status=0
  (cd "$tree" && "${pin[@]}" make test) >"$log" 2>&1 || status=$?
  took=$((SECONDS - started))
  took="$((took / 60)) min $((took % 60)) s"
  if [ "$status" -eq 0 ]; then
    report+=("$step: passed in $took ($what)")
  else
    report+=("$step: FAILED with status $status after $took ($what)")
    while IFS= read -r line; do report+=("$step:   test $line"); done < <(
      awk '/The following tests FAILED:/ { on = 1; next }
           on && /^[ \t]+[0-9]+ - / { sub(/^[ \t]+/, ""); print; next }
           { on = 0 }' "$log")
    while IFS= read -r line; do report+=("$step:   $line"); done < <(grep -E '^make(\[[0-9]+\])?: \*\*\*' "$log" || true)
  fi
  if [ "$keep" -eq 0 ]; then rm -rf "$tree"; fi
done
stop_load

echo
say "summary"
bad=0
for line in "${report[@]}"; do
  echo "  $line"
  case "$line" in *": passed in "*) ;; *) bad=1 ;; esac
done
exit "$bad"
