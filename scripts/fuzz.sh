#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build at the same time, each for the given time.
#   scripts/fuzz.sh BUILD_DIR [SECONDS] [CRASH_DIR]
# SECONDS (default 45) is how long each target runs; they run in parallel, so it is also the
# wall-clock time of the whole run. A longer run, e.g. an hour: scripts/fuzz.sh build/fuzz 3600
#
# Each target keeps its corpus in BUILD_DIR/corpus/<target> (seeded from tests/fuzz/seeds/<target>)
# and uses tests/fuzz/dicts/<target>.dict when there is one. Inputs that crash, leak or hang are
# written to CRASH_DIR/<target>/ (CRASH_DIR: the argument, else $FUZZ_CRASH_DIR, else
# BUILD_DIR/fuzz-crashes), with the target's whole log in CRASH_DIR/<target>.log.
# FUZZ_JOBS limits how many targets run at once (default: all); FUZZ_ONLY, a regular expression,
# picks targets by name (default: every target).
set -euo pipefail
build=$1
seconds=${2:-45}
crashes=${3:-${FUZZ_CRASH_DIR:-$build/fuzz-crashes}}
here=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t targets < <(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*' | sort |
                       { grep -E "/${FUZZ_ONLY:-.*}\$" || true; })
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build${FUZZ_ONLY:+ matching $FUZZ_ONLY}"
  exit 1
fi
jobs=${FUZZ_JOBS:-${#targets[@]}}
mkdir -p "$crashes"
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time; findings go to $crashes"

run_one() {
  local t=$1 name corpus seeds dict
  name=$(basename "$t")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$crashes/$name"
  seeds="$here/tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  dict="$here/tests/fuzz/dicts/$name.dict"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=25
                 -close_fd_mask=2 -artifact_prefix="$crashes/$name/")
  [ -f "$dict" ] && options+=(-dict="$dict")
  # The target's own log lines are closed off (-close_fd_mask); libFuzzer's reports stay.
  "$t" "${options[@]}" "$corpus" $seeds >"$crashes/$name.log" 2>&1
}

declare -A pids=()
failed=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_one "$t" &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  name=$(basename "$t")
  status=0
  wait "${pids[$t]}" || status=$?
  echo "== $name (exit $status)"
  grep -E '^(stat::|#[0-9]+[[:space:]]+DONE|INFO: -max_total_time|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' \
    "$crashes/$name.log" | tail -n 14 || true
  [ "$status" -eq 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs and logs in $crashes)"
  find "$crashes" -type f ! -name '*.log' | sed 's/^/  /'
  exit 1
fi
echo "no findings"
