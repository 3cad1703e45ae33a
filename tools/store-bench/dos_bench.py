#!/usr/bin/env python3
"""Run STBENCH.EXE in a headless DOSBox at cycles=fixed N and print its counts.

STBENCH.EXE writes its own command index (1000 lines) and command files
(1000 steps) and times the lookups and loads. DOSBox's time-stamp counter
runs at N x 1000 Hz with cycles=fixed N, and DOSBox runs about N
instructions per emulated millisecond, so the counts approximate emulated
instructions. DOSBox carries out DOS calls outside the emulated processor:
the counts are the program's own work, with next to nothing for DOS itself
(see the dos-* lines). A 386 is taken at 10 million instructions per second
(one instruction per 0.1 us) to estimate its time. A benchmark: it prints
figures and fails only when the run fails or a call gives a wrong result.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosrun  # noqa: E402

KEY_NAMES = os.path.join(HERE, "..", "..", "dist", "KOVRIN.KEY")
MIPS_386 = 10.0
FILES = ("STBENCH.LST", "NAMED.CMD", "UNNAMED.CMD")


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True, help="the built STBENCH.EXE")
    p.add_argument("--cycles", type=int, default=20000)
    p.add_argument("--helpers", help="directory with SCRDUMP.COM and KEYFEED.COM")
    a = p.parse_args()
    with open(KEY_NAMES, "rb") as f:
        key_names = f.read()
    result = dosrun.run(program=a.exe, files={"STBENCH.KEY": key_names},
                        cycles="fixed %d" % a.cycles, timeout=120, helper_dir=a.helpers)
    files = {name.upper(): data for name, data in result.files.items()}
    report = files.get("STBENCH.TXT")
    if report is None:
        print("STBENCH.TXT missing (exit code %s); DOSBox said:\n%s" % (result.exit_code, result.dosbox_output))
        return 1
    print("DOSBox cycles=fixed %d, TSC counts per call (~ emulated instructions);"
          " 386 estimate at %.0f MIPS" % (a.cycles, MIPS_386))
    print("files: " + ", ".join("%s %d bytes" % (n, len(files[n])) for n in FILES if n in files))
    print("%-15s %10s %10s" % ("call", "counts", "386 ms"))
    status = 0 if result.exit_code == 0 else 1
    for line in report.decode("ascii").splitlines():
        words = line.split()
        if len(words) != 3:
            print(line)
            status = 1
            continue
        name, counts, verdict = words[0], int(words[1]), words[2]
        print("%-15s %10d %10.2f%s" % (name, counts, counts / (MIPS_386 * 1000.0),
                                       "" if verdict == "ok" else "  " + verdict))
        if verdict != "ok":
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
