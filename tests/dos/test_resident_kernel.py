#!/usr/bin/env python3
"""KOVRIN.EXE resident on FreeDOS, a real DOS kernel (its memory chain, its
keep-resident and release calls): -r installs it and another program reads
keys typed through the copy's keyboard hook, a second -r replaces the copy
(still one in the memory chain), -u removes it, leaving vectors and memory
as before the first -r, and a second -u finds none. Chain safety: with
TSRHOOK.COM resident over 08h and 09h after the copy, -u and -r refuse and
change nothing (the DOSBox case), and the keyboard and TSRHOOK keep working.
The keys come through IRQ 1, which DOSBox's key feeder does not use, so the
cases of this file run on FreeDOS only; the expectations are those of the
DOSBox residency cases."""

import os
import sys

from dostest import Context, check, check_finished, main, program_files
import dosrun
from test_resident import (NONE_FOUND, REFUSED, REMOVED, RUNNING, TESTPROG_VECTOR,
                           blocks, check_report, copies, refused)

EXIT_REFUSED = 1
TYPED = "abc"
# TSRHOOK.COM's count of keyboard interrupts in the BIOS data area.
TSRHOOK_KEYS = 0xF6


def helper_files(ctx: Context, *names: str) -> dict:
    files = program_files()
    for n in names:
        files[n] = os.path.join(ctx.helpers, n)
    return files


def check_vectors_as(before, after, what: str):
    changed = [n for n in before.changed_vectors(after) if n != TESTPROG_VECTOR]
    check(not changed, "vectors changed %s: %s" % (what, ", ".join("%02Xh" % n for n in changed)))


def typed_words(screen, text: str):
    """TESTPROG.COM's key echo ends with the key words of text."""
    got = [ln for ln in screen.lines() if ln][-len(text):]
    want = ["%04X" % dosrun.key(ch) for ch in text]
    check(got == want, "TESTPROG read %r, want %r" % (got, want))


def case_install_type_replace_remove(ctx: Context):
    testprog = "TESTPROG %d" % len(TYPED)
    r = ctx.run(commands=["KOVRIN.EXE -r", testprog, "KOVRIN.EXE -r", "KOVRIN.EXE -u",
                          "KOVRIN.EXE -u"],
                files=helper_files(ctx, "TESTPROG.COM"),
                keys=[("AT", 2)] + list(TYPED), state_before=True, timeout=60)
    check_finished(r)
    check(r.exit_codes == [0, ord(TYPED[-1]), 0, 0, 0], "exit codes %s" % r.exit_codes)
    first, echo, second, removed, none = r.screens
    check_report(first, RUNNING, "first -r", 0x05)
    typed_words(echo, TYPED)
    check_report(second, RUNNING, "second -r", 0x05)
    check_report(removed, REMOVED, "first -u", 0x0F)
    check_report(none, NONE_FOUND, "second -u", 0x0F)
    before, states = r.state_before, r.states
    check(copies(before) == [], "a copy resident before the test")
    for i, what in ((0, "first -r"), (2, "second -r")):
        found = copies(states[i])
        check(len(found) == 1, "%d resident copies after the %s: %s" % (len(found), what, found))
    check(copies(states[3]) == [], "a copy left after -u")
    check_vectors_as(before, states[3], "after -u")
    check(blocks(before) == blocks(states[3]),
          "memory blocks before -r %s, after -u %s" % (before.memory_blocks,
                                                      states[3].memory_blocks))
    check_vectors_as(states[3], states[4], "by the second -u")


def case_keyboard_after_refusal(ctx: Context):
    # The refused -u leaves the copy and TSRHOOK.COM hooked one over the
    # other: typed keys still reach a program through both, and TSRHOOK.COM
    # counts their interrupts.
    r = ctx.run(commands=["KOVRIN.EXE -r", "TSRHOOK", "KOVRIN.EXE -u", "TESTPROG 2"],
                files=helper_files(ctx, "TESTPROG.COM", "TSRHOOK.COM"),
                keys=[("AT", 4), "x", "y"], timeout=60)
    check_finished(r)
    check(r.exit_codes == [0, 0, EXIT_REFUSED, ord("y")], "exit codes %s" % r.exit_codes)
    check_report(r.screens[2], REFUSED, "-u", 0x0F)
    typed_words(r.screens[3], "xy")
    keys = int.from_bytes(r.states[3].bda[TSRHOOK_KEYS:TSRHOOK_KEYS + 2], "little")
    check(keys >= 4, "TSRHOOK saw %d keyboard interrupts for two keys" % keys)


FREEDOS = {
    "install_type_replace_remove": case_install_type_replace_remove,
    "refused_under_another_program": refused,
    "keyboard_after_refusal": case_keyboard_after_refusal,
}

if __name__ == "__main__":
    sys.exit(main({}, freedos=FREEDOS))
