#!/usr/bin/env python3
"""Run STBENCH.EXE in a headless DOSBox at cycles=fixed N and print its counts.

STBENCH.EXE writes its own command index (1000 lines) and command files
(1000 steps) and times the lookups and loads (tools/dosbox/benchrun.py says
what the counts mean). DOSBox carries out DOS calls outside the emulated
processor: the counts are the program's own work, with next to nothing for
DOS itself (see the dos-* lines). A benchmark: it prints figures and fails
only when the run fails or a call gives a wrong result.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
from benchrun import MIPS_386  # noqa: E402
import benchrun  # noqa: E402

KEY_NAMES = os.path.join(HERE, "..", "..", "dist", "KOVRIN.KEY")
FILES = ("STBENCH.LST", "NAMED.CMD", "UNNAMED.CMD")


def main() -> int:
    a = benchrun.arguments(__doc__.splitlines()[0], "STBENCH.EXE")
    with open(KEY_NAMES, "rb") as f:
        key_names = f.read()
    report, result = benchrun.run(a, "STBENCH.TXT", files={"STBENCH.KEY": key_names})
    if report is None:
        return 1
    files = {name.upper(): data for name, data in result.files.items()}
    benchrun.heading(a)
    print("files: " + ", ".join("%s %d bytes" % (n, len(files[n])) for n in FILES if n in files))
    print("%-15s %10s %10s" % ("call", "counts", "386 ms"))
    rows, well_formed = benchrun.report_rows(report)
    status = 0 if result.exit_code == 0 and well_formed else 1
    for name, counts, verdict in rows:
        print("%-15s %10d %10.2f%s" % (name, counts, counts / (MIPS_386 * 1000.0),
                                       "" if verdict == "ok" else "  " + verdict))
        if verdict != "ok":
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
