#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build, sharing a time budget between them.
#   scripts/fuzz.sh BUILD_DIR [TOTAL_SECONDS]
# A longer run, e.g. an hour: scripts/fuzz.sh build/fuzz 3600
set -euo pipefail
build=$1
total=${2:-45}
mapfile -t targets < <(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets yet"
  exit 0
fi
each=$(( total / ${#targets[@]} ))
[ "$each" -ge 1 ] || each=1
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$(dirname "$0")/../tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${each}s"
  "$t" -max_total_time="$each" -print_final_stats=1 -rss_limit_mb=2048 "$corpus" $seeds 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done
