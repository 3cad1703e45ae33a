#!/usr/bin/env bash
# Builds KOVRIN.EXE and starts it in DOSBox. With a display, DOSBox opens a
# window in a directory holding KOVRIN.EXE and the key-name file; without
# one, it runs headless and the screen the program left is printed here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exe=build/dos/KOVRIN.EXE
if [ -n "${DISPLAY:-}" ]; then
  dir=$(mktemp -d)
  cp "$exe" dist/KOVRIN.KEY "$dir"/
  exec dosbox -c "mount c $dir" -c "c:" -c "KOVRIN.EXE ${*:--?}"
fi
python3 tools/dosbox/dosrun.py --helpers build/tools/dosbox --file dist/KOVRIN.KEY "$exe" "$@"
