#!/usr/bin/env python3
"""Runs STACKBEN.EXE in DOSBox once per time source and prints the deepest
stack use of each hook's region. A benchmark: it prints figures and fails
only when the run itself fails.

    stackben.py --exe build/dos/STACKBEN.EXE --helpers build/tools/dosbox
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosrun  # noqa: E402

DIST = os.path.join(HERE, "..", "..", "dist")
INI = (b"COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=DSR\r\n"
       b"StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
       b"TimingSource=%s\r\nEnableActionSound=1\r\nServiceMode=0\r\n")


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    a = p.parse_args()
    with open(os.path.join(DIST, "KOVRIN.KEY"), "rb") as f:
        key_names = f.read()
    status = 0
    for timing in ("Pentium", "RTC", "Time"):
        r = dosrun.run(a.exe, files={"STACKBEN.KEY": key_names, "STACKBEN.INI": INI % timing.encode()},
                       keys=["a", "b", "c", "d"], helper_dir=a.helpers, timeout=60)
        text = r.files.get("STACKBEN.TXT")
        if r.exit_code != 0 or text is None:
            print("%s timing: the run failed (exit code %s)" % (timing, r.exit_code))
            if r.screen is not None:
                print(r.screen.dump())
            status = 1
            continue
        for line in text.decode("ascii").splitlines():
            print("%-8s %s" % (timing, line))
    return status


if __name__ == "__main__":
    sys.exit(main())
