#!/usr/bin/env bash
# Runs every fuzz target for ten million inputs (FUZZ_RUNS to change it),
# all at once, each from its seed corpus into a fresh working corpus, and
# prints per target the executions, the coverage (libFuzzer's edges and
# features) and the findings (crash, leak, timeout and out-of-memory
# reports). Not part of scripts/test.sh: it takes hours for the targets
# that start the simulated PC for every input.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-10000000}
bash scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKOVRIN_FUZZ=ON -DKOVRIN_DOS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null
out=build-fuzz/bench
rm -rf "$out"
mkdir -p "$out"
targets="settings key_names command_file index_lookup index_rebuild command_line decode_mode2 decode_log"
for t in $targets; do
  mkdir -p "$out/$t/corpus" "$out/$t/findings"
  build-fuzz/tests/fuzz/fuzz_$t -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$t/findings/" "$out/$t/corpus" "tests/fuzz/corpus/$t" >"$out/$t/log" 2>&1 &
done
status=0
wait || status=$?
printf '%-14s %12s %8s %8s %9s\n' target executions edges features findings
for t in $targets; do
  log="$out/$t/log"
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "-")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  edges=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo "-")
  features=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo "-")
  findings=$(find "$out/$t/findings" -type f | wc -l)
  printf '%-14s %12s %8s %8s %9s\n' "$t" "${executions:--}" "${edges:--}" "${features:--}" "$findings"
done
exit "$status"
