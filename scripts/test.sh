#!/usr/bin/env bash
# Builds both targets (host tests and KOVRIN.EXE) and runs every test:
# the host unit and scenario tests and the DOSBox tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
jobs=$(nproc)
[ "$jobs" -lt 4 ] && jobs=4
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
