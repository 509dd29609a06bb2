#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. ASan+UBSan build of the whole system (clang), all tests;
#   2. ThreadSanitizer build of the layers without Qt and GLib (voice's transports without its
#      GStreamer part), the threaded tests ("threads" label);
#   3. libFuzzer smoke over every decoder that faces the network, the targets in parallel;
#   4. Release build of everything with its tests and the benchmarks (built, not run), all tests:
#      the tree whose plugin files and yarvik a pilot installs is the tree tested.
# Every ctest run ends with a check that no test left a process running.
# Set FUZZ_SECONDS for a longer fuzzing run (default 60: each target, all at the same time);
# findings are written to build/fuzz/crashes (or FUZZ_CRASH_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

step() { echo; echo "=== $* ==="; }

# The ASan+UBSan tree is built with clang: it compiles the sanitized code in about two thirds of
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
# The ThreadSanitizer and fuzzing trees build at the lowest priority while the ASan+UBSan tests
# run: those tests spend much of their time waiting on peers and timers, and take the cores they
# need first.
mkdir -p build/logs
background_builds() {
  cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DTARVELIN_SANITIZE=thread -DTARVELIN_WITH_QT=OFF -DTARVELIN_WITH_VOICE=OFF -DTARVELIN_WITH_VOICE_TRANSPORTS=ON >/dev/null
  cmake --build build/tsan -j"$jobs"
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DTARVELIN_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j"$jobs"
}
nice -n 19 bash -c "$(declare -f background_builds); jobs=$jobs; set -euo pipefail; background_builds" \
  >build/logs/tsan-fuzz-build.log 2>&1 &
background=$!
trap 'kill -- -$background 2>/dev/null || kill $background 2>/dev/null || true' EXIT

step "ASan+UBSan tests (ThreadSanitizer and fuzzing trees building meanwhile: build/logs/tsan-fuzz-build.log)"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

step "ThreadSanitizer and fuzzing builds"
if ! wait "$background"; then
  tail -n 60 build/logs/tsan-fuzz-build.log
  echo "The ThreadSanitizer or fuzzing build failed (whole log: build/logs/tsan-fuzz-build.log)"
  exit 1
fi
trap - EXIT
echo "built (log: build/logs/tsan-fuzz-build.log)"

step "ThreadSanitizer tests"
ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L threads --no-tests=error

step "Fuzzing smoke"
bash scripts/fuzz.sh build/fuzz "${FUZZ_SECONDS:-60}" "${FUZZ_CRASH_DIR:-build/fuzz/crashes}"

step "Release build with tests and benchmarks"
cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build/release -j"$jobs"
step "Release tests"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo
echo "All builds and tests passed."
