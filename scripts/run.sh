#!/usr/bin/env bash
# Installs what is missing and builds the system (Release).
# Later: starts the plugin in the headless host and the user-interface program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
echo "Built into build/release."
