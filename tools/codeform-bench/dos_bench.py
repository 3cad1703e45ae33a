#!/usr/bin/env python3
"""Run CFBENCH.EXE in a headless DOSBox at cycles=fixed N and print its counts.

DOSBox's time-stamp counter runs at N x 1000 Hz with cycles=fixed N, and
DOSBox runs about N instructions per emulated millisecond, so the counts per
call approximate emulated instructions. A 386 is taken at 10 million
instructions per second (one instruction per 0.1 us) to estimate its time.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosrun  # noqa: E402

MIPS_386 = 10.0


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True, help="the built CFBENCH.EXE")
    p.add_argument("--cycles", type=int, default=20000)
    p.add_argument("--helpers", help="directory with SCRDUMP.COM and KEYFEED.COM")
    a = p.parse_args()
    result = dosrun.run(program=a.exe, cycles="fixed %d" % a.cycles, timeout=120,
                        helper_dir=a.helpers)
    report = None
    for name, data in result.files.items():
        if name.upper() == "CFBENCH.TXT":
            report = data.decode("ascii")
    if report is None:
        print("CFBENCH.TXT missing; DOSBox said:\n" + result.dosbox_output)
        return 1
    print("DOSBox cycles=fixed %d, TSC counts per call (~ emulated instructions);"
          " 386 estimate at %.0f MIPS" % (a.cycles, MIPS_386))
    print("%-8s %-11s %10s %10s" % ("burst", "call", "counts", "386 ms"))
    for line in report.splitlines():
        words = line.split()
        if not words:
            continue
        burst = words[0]
        fields = dict(w.split("=", 1) for w in words[1:])
        for key in ("FormIrCode", "search", "straight"):
            counts = int(fields[key])
            print("%-8s %-11s %10d %10.2f" % (burst, key, counts, counts / (MIPS_386 * 1000.0)))
        print("%-8s %-11s %10.1fx  code %s" % (burst, "ratio", int(fields["straight"]) / int(fields["search"]),
                                               fields.get("code", "")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
