#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. ASan+UBSan build of the whole system (clang), all tests;
#   2. Release build of everything with its tests and the benchmarks (built, not run), all tests:
#      the tree whose plugin files and yarvik a pilot installs is the tree tested;
#   3. ThreadSanitizer build of the layers without Qt and GLib (voice's transports without its
#      GStreamer part), the threaded tests ("threads" label);
#   4. libFuzzer smoke over every decoder that faces the network, the targets in parallel.
# Every ctest run ends with a check that no test left a process running.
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
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DTARVELIN_SANITIZE=address >/dev/null
cmake --build build/asan -j"$jobs"
# The other trees build one after another at the lowest priority while tests run: the tests
# spend much of their time waiting on peers and timers, and take the cores they need first. The
# Release tree, the largest, comes first, so that the smaller two fill the cores its tests leave
# idle rather than building with nothing beside them. Each tree's outcome is written to
# build/logs/<tree>.status, its log to build/logs/<tree>-build.log.
mkdir -p build/logs
rm -f build/logs/{tsan,fuzz,release}.status
build_tree() {
  local name=$1
  shift
  if "$@" >"build/logs/$name-build.log" 2>&1; then
    echo built >"build/logs/$name.status"
  else
    echo failed >"build/logs/$name.status"
    return 1
  fi
}
tsan_tree() {
  fresh_for_clang build/tsan
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DTARVELIN_SANITIZE=thread -DTARVELIN_WITH_QT=OFF -DTARVELIN_WITH_VOICE=OFF \
    -DTARVELIN_WITH_VOICE_TRANSPORTS=ON
  cmake --build build/tsan -j"$jobs"
}
fuzz_tree() {
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DTARVELIN_FUZZ=ON
  cmake --build build/fuzz -j"$jobs"
}
release_tree() {
  cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=ON
  cmake --build build/release -j"$jobs"
}
# setsid: the builds are a process group of their own, which the trap below stops as a whole. A
# new session is also a scheduling group of its own where the kernel groups sessions (autogroup):
# there the builds' nice value counts only among themselves, and the group took half the cores
# from the tests whatever it said (on 2 cores under load, Qt Quick tests ran up to eight times slower
# and timed out). The group's own nice value makes it yield to the tests as a whole.
setsid nice -n 19 bash -c "{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
  $(declare -f fresh_for_clang build_tree tsan_tree fuzz_tree release_tree); jobs=$jobs
  set -euo pipefail; build_tree release release_tree; build_tree tsan tsan_tree; build_tree fuzz fuzz_tree" &
background=$!
trap 'kill -- -$background 2>/dev/null || kill $background 2>/dev/null || true' EXIT

# Waits for a tree of the background builds; stops the run when it failed.
wait_for_tree() {
  local name=$1 log=build/logs/$1-build.log
  while [ ! -f "build/logs/$name.status" ] && kill -0 "$background" 2>/dev/null; do
    sleep 2
  done
  if [ "$(cat "build/logs/$name.status" 2>/dev/null)" != built ]; then
    tail -n 60 "$log" 2>/dev/null || true
    echo "The $name build failed (whole log: $log)"
    exit 1
  fi
  echo "built (log: $log)"
}

step "ASan+UBSan tests (Release, ThreadSanitizer and fuzzing trees building meanwhile: build/logs)"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

step "Release build with tests and benchmarks"
wait_for_tree release
step "Release tests"
# The voice drills (what a pilot hears, the capture sources) spend minutes waiting on the sound
# server's real-time clock while their slot's core idles; a slot beyond the cores lets the rest of
# the suite run beside them rather than queue behind them.
ctest --test-dir build/release --output-on-failure -j"$((jobs + 1))"

step "ThreadSanitizer build"
wait_for_tree tsan
step "ThreadSanitizer tests"
ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L threads --no-tests=error

step "Fuzzing build"
wait_for_tree fuzz
wait "$background"
trap - EXIT
step "Fuzzing smoke"
bash scripts/fuzz.sh build/fuzz "${FUZZ_SECONDS:-60}" "${FUZZ_CRASH_DIR:-build/fuzz/crashes}"

echo
echo "All builds and tests passed."
