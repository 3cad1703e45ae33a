#!/usr/bin/env python3
"""Runs CAPBENCH.EXE in a headless DOSBox at cycles=fixed N, with the virtual
remote on COM1's DSR, and prints its figures. A benchmark: it fails only when
the run itself fails.

    dos_bench.py --exe build/dos/CAPBENCH.EXE --helpers build/tools/dosbox

tools/dosbox/benchrun.py says what the counts mean. A pass is one poll of the pin, the
capture's resolution. Every edge of a burst costs a pass that stores it and,
with the system timer and the RTC (whose captures run with interrupts
enabled), the nested entry of the serial interrupt it raises; with the RTC
the 8192 Hz interrupt lands in the passes and is part of their figure.
The remote's bursts show what reaches the handler through DOSBox: each
change's error against the time the host sent it.
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
from benchrun import MIPS_386  # noqa: E402
import benchrun  # noqa: E402
import remote  # noqa: E402
SOURCES = {"counter": "Pentium", "timer": "Time", "rtc": "RTC"}


def print_costs(rows):
    print("%-8s %6s %6s %6s %6s %9s %9s %10s" % (
        "source", "pass", "edge", "entry", "nested", "per edge", "386 us", "empty ms"))
    for name, f in rows:
        per_edge = f["edge"] + (f["nested"] if name != "counter" else 0)
        print("%-8s %6d %6d %6d %6d %9d %9.1f %10.2f" % (
            SOURCES[name], f["pass"], f["edge"], f["entry"], f["nested"], per_edge,
            per_edge / MIPS_386, f["burst"] / f["hz"] * 1000.0))


def print_remote(bursts, button):
    sent = [ms * 1000 for ms in button.change_times()]
    print("virtual remote, %d changes per press (code %X sent); per burst captured:" % (len(sent), button.code))
    if not bursts:
        print("  no burst reached the handler")
    for source, changes, code, times in bursts:
        if len(times) != len(sent):
            print("  %-8s %3d changes, code %s (changes lost or added)" % (SOURCES[source], changes, code))
            continue
        errors = [abs((times[i] - times[i - 1]) - (sent[i] - sent[i - 1])) / 1000.0
                  for i in range(1, len(sent))]
        print("  %-8s %3d changes, code %s; interval error median %.3f ms, largest %.3f ms" % (
            SOURCES[source], changes, code, statistics.median(errors), max(errors)))


def main() -> int:
    a = benchrun.arguments(__doc__.splitlines()[0], "CAPBENCH.EXE")
    button = remote.PulseDistanceButton(0x5AC3)
    with remote.VirtualRemote() as vr:
        presser = remote.Presser(vr, button, presses=None, pause=0.4, ready="CAPREADY.TXT")
        report, result = benchrun.run(a, "CAPBENCH.TXT", serial1=vr.serial1, companion=presser)
    if report is None:
        return 1
    if result.exit_code != 0:
        print("the run failed (exit code %s); DOSBox said:\n%s" % (result.exit_code, result.dosbox_output))
        return 1
    hz = None
    rows, bursts = [], []
    for line in report.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0].startswith("hz="):
            hz = int(words[0][3:])
            continue
        f = dict(w.split("=", 1) for w in words[1:])
        if words[0] == "remote":
            times = [int(t) for t in f["us"].split(",")]
            bursts.append((f["source"], int(f["changes"]), f["code"], times))
        else:
            counts = {k: int(v) for k, v in f.items()}
            counts["hz"] = hz
            rows.append((words[0], counts))
    print("DOSBox cycles=fixed %d; time-stamp counter measured at %d Hz; counts per call"
          " (~ emulated instructions), 386 estimate at %.0f MIPS" % (a.cycles, hz, MIPS_386))
    print_costs(rows)
    print_remote(bursts, button)
    return 0


if __name__ == "__main__":
    sys.exit(main())
