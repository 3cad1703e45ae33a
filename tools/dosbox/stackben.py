#!/usr/bin/env python3
"""Runs STACKBEN.EXE in DOSBox once per time source and prints the deepest
stack use of each hook's region and of the private stacks (the capture's
check, the removal test's, and RtcHook's with the RTC source only). The
virtual remote presses a button while the hooks run, so that the capture's
region and its check's stack are used too; an index and a command file for
the button make each press load the command and type it, the deepest path
of an execution. --former and --service-log choose the settings that reach
deeper. A benchmark: it prints figures and fails only when a run fails, or
when a stack has less than a tenth of its size to spare: the sizes leave at
least a fifth over the deepest use measured, so a path that has grown past
that needs the sizes measured again before it can overflow a stack.
Figures: dos/bench/README.md.

    stackben.py --exe build/dos/STACKBEN.EXE --helpers build/tools/dosbox \
        [--former Robust] [--service-log]
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosrun  # noqa: E402
import remote  # noqa: E402
import remote_demo  # noqa: E402

DIST = os.path.join(HERE, "..", "..", "dist")
INI = (b"COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=DSR\r\n"
       b"StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
       b"TimingSource=%s\r\nEnableActionSound=1\r\n")
# A report line: a region's use and size.
TIGHT = re.compile(r"stack (.+): (\d+) of (\d+) bytes$")
# STACKBEN.EXE does not rebuild the index.
INDEX = ("[Code]\t[File]\t;[Description]\r\n%s\tC:\\%s\t;typed\r\n" %
         (remote_demo.CODE, remote_demo.COMMAND_FILE)).encode()


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    p.add_argument("--former", choices=("Standard", "Robust"), default="Standard",
                   help="the CodeFormer setting")
    p.add_argument("--service-log", action="store_true",
                   help="ServiceMode=1: every code and execution written to LOG.TXT")
    a = p.parse_args()
    with open(os.path.join(DIST, "KOVRIN.KEY"), "rb") as f:
        key_names = f.read()
    status = 0
    for timing in ("Pentium", "RTC", "Time"):
        ini = (INI % timing.encode() + b"ServiceMode=%d\r\n" % a.service_log +
               b"CodeFormer=%s\r\n" % a.former.encode())
        files = {"STACKBEN.KEY": key_names, "STACKBEN.INI": ini, "STACKBEN.LST": INDEX,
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
            tight = TIGHT.match(line)
            if tight and int(tight.group(2)) * 10 > int(tight.group(3)) * 9:
                print("%s timing: the %s stack has less than a tenth of its size to spare:"
                      " resize it (resident/flags.h, dos/bench/README.md)" % (timing, tight.group(1)))
                status = 1
        if a.service_log:
            print("%-8s LOG.TXT %d bytes" % (timing, len(r.files.get("LOG.TXT", b""))))
    return status


if __name__ == "__main__":
    sys.exit(main())
