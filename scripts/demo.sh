#!/usr/bin/env bash
# The program's main job, shown in DOSBox: KOVRIN.EXE -r installs itself
# beside a command file for a button of a virtual remote on COM1's DSR line
# (DOSBox's null-modem link) and stays resident; at the DOS prompt that
# follows the remote presses the button, the resident copy forms the burst's
# code, finds the command and types its keys, a command line that the prompt
# runs; KOVRIN.EXE -u removes the copy again, and the screen is printed here.
# (tools/dosbox/remote_demo.py without --resident shows the same in the
# foreground run of -d.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
python3 tools/dosbox/remote_demo.py --exe build/dos/KOVRIN.EXE --helpers build/tools/dosbox \
  --decoder build/tools/kovrin-decode/kovrin-decode --resident
