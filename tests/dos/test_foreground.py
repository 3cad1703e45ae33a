#!/usr/bin/env python3
"""KOVRIN.EXE -d in DOSBox and on FreeDOS: the timing report of each time source, the echo
of keys while the hooks run (and while the virtual remote presses a button
no command knows), the end on "Q", and vectors and memory as they were
before."""

import sys

from dostest import (DEFAULT_INI, Context, check, check_finished, check_nothing_left,
                     check_rows, main, program_files)
import remote

BANNER_ROWS = 4
PROMPT = b'Press big "Q" to quit'


def ini_with(timing: str) -> bytes:
    return DEFAULT_INI.replace(b"TimingSource=Auto", b"TimingSource=" + timing.encode())


def foreground(timing: str, report: bytes, cputype: str = "pentium_slow", presses: int = 0):
    def case(ctx: Context):
        # Keys come one by one with pauses between them, so the hooks run
        # for a few seconds of ticks while the program waits for each.
        # F1 comes as a two-part key: echoed as its two characters.
        keys = ["a", ("WAIT", 18), "b", ("WAIT", 18), "DUMP", "q", "F1", ("WAIT", 9), "Q"]
        kw = dict(args="-d", files=program_files(ini_with(timing)), cputype=cputype,
                  state_before=True, timeout=40)
        if presses:
            # The presses begin at the snapshot and end well within the
            # three seconds before the next key.
            keys.insert(5, ("WAIT", 54))
            with remote.VirtualRemote() as vr:
                presser = remote.Presser(vr, remote.PulseDistanceButton(0x5AC3),
                                         presses=presses, pause=0.3)
                r = ctx.run(keys=keys, serial1=vr.serial1, companion=presser, **kw)
            check(presser.played == presses, "%d of %d presses played" % (presser.played, presses))
        else:
            r = ctx.run(keys=keys, **kw)
        check_finished(r, 0)
        check(len(r.snapshots) == 1, "%d snapshots, want 1" % len(r.snapshots))
        check_rows(r.snapshots[0], BANNER_ROWS, [(report, 0x07), (PROMPT, 0x07), (b"ab", 0x07)],
                   "while running")
        check_rows(r.screen, BANNER_ROWS, [(report, 0x07), (PROMPT, 0x07), (b"abq\0;Q", 0x07)],
                   "final screen")
        check_nothing_left(r)
    return case


CASES = {
    "pentium": foreground("Auto", b"Using Pentium timing."),
    "pentium_setting": foreground("Pentium", b"Using Pentium timing."),
    "system_timer": foreground("Time", b"Using system timer timing."),
    "rtc": foreground("RTC", b"Using RTC timing."),
    # No time-stamp counter: Auto falls back to the system timer, Pentium to
    # the real-time clock.
    "auto_without_counter": foreground("Auto", b"Using system timer timing.", cputype="486_slow"),
    "pentium_without_counter": foreground("Pentium", b"Using RTC timing.", cputype="386"),
    # Bursts captured with interrupts disabled (counter) and enabled (RTC,
    # system timer: further edges raise nested entries).
    "presses_pentium": foreground("Auto", b"Using Pentium timing.", presses=3),
    "presses_rtc": foreground("RTC", b"Using RTC timing.", presses=3),
    "presses_system_timer": foreground("Time", b"Using system timer timing.", presses=3),
}

# On FreeDOS the keys come through IRQ 1 and the program's keyboard hook; the
# remote's serial lines cannot be driven there.
FREEDOS = {n: CASES[n] for n in ("pentium", "pentium_setting", "system_timer", "rtc",
                                 "auto_without_counter", "pentium_without_counter")}

if __name__ == "__main__":
    sys.exit(main(CASES, freedos=FREEDOS))
