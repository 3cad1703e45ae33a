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
# The host tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVRIN_SANITIZE=ON -DKOVRIN_DOS=OFF
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 300
