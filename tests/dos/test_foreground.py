#!/usr/bin/env python3
"""KOVRIN.EXE -d in DOSBox: the timing report of each time source, the echo
of keys while the hooks run, the end on "Q", and vectors and memory as they
were before."""

import sys

from dostest import (DEFAULT_INI, RULE, Context, check, check_finished,
                     check_rows, fail, main, program_files)

BANNER_ROWS = 4
PROMPT = b'Press big "Q" to quit'


def ini_with(timing: str) -> bytes:
    return DEFAULT_INI.replace(b"TimingSource=Auto", b"TimingSource=" + timing.encode())


def check_nothing_left(r):
    before, after = r.state_before, r.state_after
    changed = before.changed_vectors(after)
    check(not changed, "interrupt vectors changed: %s" %
          ", ".join("%02Xh %04X:%04X -> %04X:%04X" % ((n,) + before.vector(n) + after.vector(n))
                    for n in changed))
    check(before.free_paragraphs == after.free_paragraphs,
          "free memory %d paragraphs before, %d after" %
          (before.free_paragraphs, after.free_paragraphs))


def foreground(timing: str, report: bytes, cputype: str = "pentium_slow"):
    def case(ctx: Context):
        # Keys come one by one with pauses between them, so the hooks run
        # for a few seconds of ticks while the program waits for each.
        keys = ["a", ("WAIT", 18), "b", ("WAIT", 18), "DUMP", "q", ("WAIT", 9), "Q"]
        r = ctx.run(args="-d", files=program_files(ini_with(timing)), keys=keys,
                    cputype=cputype, state_before=True, timeout=40)
        check_finished(r, 0)
        check(len(r.snapshots) == 1, "%d snapshots, want 1" % len(r.snapshots))
        check_rows(r.snapshots[0], BANNER_ROWS, [(report, 0x07), (PROMPT, 0x07), (b"ab", 0x07)],
                   "while running")
        check_rows(r.screen, BANNER_ROWS, [(report, 0x07), (PROMPT, 0x07), (b"abqQ", 0x07)],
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
}

if __name__ == "__main__":
    sys.exit(main(CASES))
