#!/usr/bin/env python3
"""Run CFBENCH.EXE in a headless DOSBox at cycles=fixed N and print its counts
(see tools/dosbox/benchrun.py for what the counts mean)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
from benchrun import MIPS_386  # noqa: E402
import benchrun  # noqa: E402


def main() -> int:
    a = benchrun.arguments(__doc__.splitlines()[0], "CFBENCH.EXE")
    report, _ = benchrun.run(a, "CFBENCH.TXT")
    if report is None:
        return 1
    benchrun.heading(a)
    print("%-8s %-11s %10s %10s" % ("burst", "call", "counts", "386 ms"))
    for line in report.splitlines():
        words = line.split()
        if not words:
            continue
        burst = words[0]
        fields = dict(w.split("=", 1) for w in words[1:])
        for key in ("FormIrCode", "robust", "search", "straight"):
            counts = int(fields[key])
            print("%-8s %-11s %10d %10.2f" % (burst, key, counts, counts / (MIPS_386 * 1000.0)))
        print("%-8s %-11s %10.1fx  code %s" % (burst, "ratio", int(fields["straight"]) / int(fields["search"]),
                                               fields.get("code", "")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
