#!/usr/bin/env python3
"""Runs STACKBEN.EXE in DOSBox once per time source and prints the deepest
stack use of each hook's region and of the two private stacks (the
capture's check; RtcHook's, with the RTC source only). A benchmark: it
prints figures and fails only when the run itself fails. The virtual remote
presses a button while the hooks run, so that the capture's region and its
check's stack are used too; an index and a command file for the button make
each press load the command and type it, the deepest path of an execution.
Figures: dos/bench/README.md.

    stackben.py --exe build/dos/STACKBEN.EXE --helpers build/tools/dosbox
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosrun  # noqa: E402
import remote  # noqa: E402
import remote_demo  # noqa: E402

DIST = os.path.join(HERE, "..", "..", "dist")
INI = (b"COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=DSR\r\n"
       b"StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
       b"TimingSource=%s\r\nEnableActionSound=1\r\nServiceMode=0\r\n")
# STACKBEN.EXE does not rebuild the index.
INDEX = ("[Code]\t[File]\t;[Description]\r\n%s\tC:\\%s\t;typed\r\n" %
         (remote_demo.CODE, remote_demo.COMMAND_FILE)).encode()


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    p.add_argument("--former", choices=("Standard", "Robust"), default="Standard",
                   help="the CodeFormer setting")
    a = p.parse_args()
    with open(os.path.join(DIST, "KOVRIN.KEY"), "rb") as f:
        key_names = f.read()
    status = 0
    for timing in ("Pentium", "RTC", "Time"):
        files = {"STACKBEN.KEY": key_names, "STACKBEN.INI": INI % timing.encode() + b"CodeFormer=%s\r\n" % a.former.encode(), "STACKBEN.LST": INDEX,
                 remote_demo.COMMAND_FILE: remote_demo.command_file(remote_demo.CODE, "typed")}
        # The snapshot marks the first key read, after the installation.
        with remote.VirtualRemote() as vr:
            presser = remote.Presser(vr, remote_demo.BUTTON, presses=None, pause=0.3)
            r = dosrun.run(a.exe, files=files,
                           keys=["DUMP", "a", "b", "c", "d"], helper_dir=a.helpers, timeout=60,
                           serial1=vr.serial1, companion=presser)
        print("%-8s %d presses" % (timing, presser.played))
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
