#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. ASan+UBSan build of the whole system (clang), all tests;
#   2. Release build of everything with its tests and the benchmarks (built, not run), all tests:
#      the tree whose plugin files and yarvik a pilot installs is the tree tested;
#   3. ThreadSanitizer build of the layers without Qt and GLib (voice's transports without its
#      GStreamer part), the threaded tests ("threads" label);
#   4. libFuzzer smoke over every decoder that faces the network, the targets in parallel.
# Steps 2 to 4 build (3 and 4 also run) in the background at the lowest priority while the tests
# before them run; their logs are in build/logs.
# Every ctest run ends with a check that no test left a process running.
# A warning in the project's own code stops the build of every tree (the file is named).
# Set FUZZ_SECONDS for a longer fuzzing run (default 60: each target, all at the same time);
# findings are written to build/fuzz/crashes (or FUZZ_CRASH_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

step() { echo; echo "=== $* === $(date -u +%T)"; }

# The sanitizer trees are built with clang: it compiles the sanitized code in about two thirds of
# gcc's time (both unoptimised; at -O1 clang takes nine tenths of gcc's -O0 time). The Release tree
# (gcc) is the code a pilot installs.
# A tree configured with another compiler keeps it whatever CXX says: start such a tree afresh.
fresh_for_clang() {
  if [ -f "$1/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$1/CMakeCache.txt"; then
    rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
  fi
}

step "ASan+UBSan build"
fresh_for_clang build/asan
CC=clang CXX=clang++ cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DTARVELIN_SANITIZE=address -DTARVELIN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/asan -j"$jobs"
mkdir -p build/logs
rm -f build/logs/*.status
# Runs one step of the background chain: its outcome goes to build/logs/<name>.status ("done" or
# "failed"), its output to build/logs/<name>.log.
background_step() {
  local name=$1
  shift
  if "$@" >"build/logs/$name.log" 2>&1; then
    echo done >"build/logs/$name.status"
  else
    echo failed >"build/logs/$name.status"
    return 1
  fi
}
tsan_tree() {
  fresh_for_clang build/tsan
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DTARVELIN_SANITIZE=thread -DTARVELIN_WITH_QT=OFF -DTARVELIN_WITH_VOICE=OFF \
    -DTARVELIN_WITH_VOICE_TRANSPORTS=ON -DTARVELIN_WARNINGS_AS_ERRORS=ON
  cmake --build build/tsan -j"$jobs"
}
tsan_tests() {
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L threads --no-tests=error
}
fuzz_tree() {
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DTARVELIN_FUZZ=ON \
    -DTARVELIN_WARNINGS_AS_ERRORS=ON
  cmake --build build/fuzz -j"$jobs"
}
fuzz_smoke() {
  bash scripts/fuzz.sh build/fuzz "$fuzz_seconds" "$fuzz_crashes"
}
release_tree() {
  cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=ON \
    -DTARVELIN_WARNINGS_AS_ERRORS=ON
  cmake --build build/release -j"$jobs"
}
fuzz_seconds=${FUZZ_SECONDS:-60}
fuzz_crashes=${FUZZ_CRASH_DIR:-build/fuzz/crashes}
# The Release, ThreadSanitizer and fuzzing trees are built, and the last two's checks run, one after
# another at the lowest priority while the ASan and Release tests run. The tests spend much of their
# time waiting on peers, timers and the sound server's clock, and take the cores they need first: the
# ThreadSanitizer tests and the fuzzing smoke fill the cores the Release tests' voice drills leave
# idle instead of running after them. The Release tree, the largest, is built first.
# setsid: the chain is a process group of its own, which the trap below stops as a whole. A new
# session is also a scheduling group of its own where the kernel groups sessions (autogroup): there
# the chain's nice value counts only among its own processes, and the group took half the cores from
# the tests whatever it said (on 2 cores under load, Qt Quick tests ran up to eight times slower and
# timed out). The group's own nice value makes it yield to the tests as a whole.
setsid nice -n 19 bash -c "{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
  $(declare -f fresh_for_clang background_step tsan_tree tsan_tests fuzz_tree fuzz_smoke release_tree)
  $(declare -p jobs fuzz_seconds fuzz_crashes)
  set -euo pipefail
  background_step release-build release_tree
  background_step tsan-build tsan_tree
  background_step tsan-tests tsan_tests
  background_step fuzz-build fuzz_tree
  background_step fuzz-smoke fuzz_smoke" &
background=$!
trap 'kill -- -$background 2>/dev/null || kill $background 2>/dev/null || true' EXIT

# Waits for a step of the background chain and shows how it went; stops the run when it failed
# (a build shows its log's end, a test or fuzzing step its whole output).
wait_for_background() {
  local name=$1 log=build/logs/$1.log
  while [ ! -f "build/logs/$name.status" ] && kill -0 "$background" 2>/dev/null; do
    sleep 2
  done
  if [ "$(cat "build/logs/$name.status" 2>/dev/null)" != done ]; then
    case $name in
      tsan-tests | fuzz-smoke) cat "$log" 2>/dev/null || true ;;
      *)
        tail -n 60 "$log" 2>/dev/null || true
        # The files the compiler stopped at (a warning of the project's own code among them).
        grep -aE '^[^ :]+:[0-9]+:[0-9]+: (fatal )?error:' "$log" 2>/dev/null | sort -u | head -n 20 || true
        ;;
    esac
    echo "The background step \"$name\" failed (whole log: $log)"
    exit 1
  fi
  case $name in
    tsan-tests | fuzz-smoke) cat "$log" ;;
    *) echo "built (log: $log)" ;;
  esac
}

step "ASan+UBSan tests (Release, ThreadSanitizer and fuzzing trees building meanwhile: build/logs)"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

step "Release build with tests and benchmarks"
wait_for_background release-build
step "Release tests (the ThreadSanitizer tree's build and tests and the fuzzing smoke meanwhile)"
# The voice drills (what a pilot hears, the capture sources) spend minutes waiting on the sound
# server's real-time clock while their slot's core idles; a slot beyond the cores lets the rest of
# the suite run beside them rather than queue behind them.
ctest --test-dir build/release --output-on-failure -j"$((jobs + 1))"

step "ThreadSanitizer build"
wait_for_background tsan-build
step "ThreadSanitizer tests"
wait_for_background tsan-tests

step "Fuzzing build"
wait_for_background fuzz-build
step "Fuzzing smoke"
wait_for_background fuzz-smoke
wait "$background"
trap - EXIT

echo
echo "All builds and tests passed."
