#!/usr/bin/env bash
# Runs every fuzz target for ten million inputs (FUZZ_RUNS to change it)
# from its seed corpus into a fresh working corpus, and prints per target
# the executions, the coverage (libFuzzer's edges and features) and the
# findings (crash, leak, timeout and out-of-memory reports). Each target's
# runs are cut into parts of a million (FUZZ_PART) that share the target's
# working corpus; FUZZ_JOBS parts run at once (at most 8, fewer where the
# machine has fewer cores), so the slow targets take the cores the fast
# ones leave. Not part of scripts/test.sh: it takes about an hour on 8
# cores.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-10000000}
part=${FUZZ_PART:-1000000}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 8 ? cores : 8))}
bash scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKOVRIN_FUZZ=ON -DKOVRIN_DOS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null
out=build-fuzz/bench
rm -rf "$out"
mkdir -p "$out"
# The slowest first, so that the last parts to end are short ones.
targets="command_line index_rebuild key_names settings command_file index_lookup decode_log decode_mode2"
for t in $targets; do mkdir -p "$out/$t/corpus" "$out/$t/findings"; done

# The parts, one a line ("target number runs"), the targets taking turns.
parts() {
  local left=$runs number=1 size
  while [ "$left" -gt 0 ]; do
    size=$((left < part ? left : part))
    for t in $targets; do echo "$t $number $size"; done
    left=$((left - size))
    number=$((number + 1))
  done
}

run_part() {
  local t=$1 number=$2 size=$3
  build-fuzz/tests/fuzz/fuzz_$t -runs="$size" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$t/findings/" "$out/$t/corpus" "tests/fuzz/corpus/$t" >"$out/$t/log.$number" 2>&1
}
export -f run_part
export out

start=$(date +%s)
status=0
parts | xargs -P "$jobs" -L 1 bash -c 'run_part "$@"' _ || status=$?
elapsed=$(($(date +%s) - start))

printf '%-14s %12s %8s %8s %9s\n' target executions edges features findings
for t in $targets; do
  executions=$(cat "$out/$t"/log.* | grep -o 'stat::number_of_executed_units: [0-9]*' | awk '{n += $2} END {print n + 0}')
  # The coverage of the whole working corpus: the most any part reached.
  edges=$(cat "$out/$t"/log.* | grep -E '^#[0-9]+' | grep -o 'cov: [0-9]*' | awk '$2 > n {n = $2} END {print n + 0}')
  features=$(cat "$out/$t"/log.* | grep -E '^#[0-9]+' | grep -o 'ft: [0-9]*' | awk '$2 > n {n = $2} END {print n + 0}')
  findings=$(find "$out/$t/findings" -type f | wc -l)
  printf '%-14s %12s %8s %8s %9s\n' "$t" "$executions" "$edges" "$features" "$findings"
done
echo "$jobs parts at once, ${elapsed} s"
exit "$status"
