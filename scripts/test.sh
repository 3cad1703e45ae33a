#!/usr/bin/env bash
# Builds both targets (host tests and KOVRIN.EXE) and runs every test:
# the host unit and scenario tests and the DOSBox tests, the host tests
# again under the sanitizers, and the fuzz targets for a bounded time.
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
# Every parser under libFuzzer (clang, ASan and UBSan), each target for a
# bounded time from its seed corpus.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKOVRIN_FUZZ=ON -DKOVRIN_DOS=OFF
cmake --build build-fuzz -j"$(nproc)"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz
