#!/usr/bin/env bash
# The program's main job, shown in DOSBox: KOVRIN.EXE -d runs beside a
# command file for a button of a virtual remote on COM1's DSR line (DOSBox's
# null-modem link); the remote presses the button, KOVRIN.EXE forms the
# burst's code, finds the command and types its keys, and the screen it left
# is printed here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
python3 tools/dosbox/remote_demo.py --exe build/dos/KOVRIN.EXE --helpers build/tools/dosbox \
  --decoder build/tools/kovrin-decode/kovrin-decode
