#!/usr/bin/env python3
"""The DOSBox harness itself (runner, SCRDUMP, KEYFEED), on TESTPROG.COM."""

import os
import sys

from dostest import (Context, check, check_cursor, check_finished, check_rows,
                     main)


def testprog(ctx: Context) -> str:
    return os.path.join(ctx.helpers, "TESTPROG.COM")


def exit_codes(keys: list, want: list):
    # Several command lines in one session, each with its own exit code,
    # screen and state.
    def case(ctx: Context):
        r = ctx.run(testprog(ctx), commands=["TESTPROG 1", "TESTPROG 1", "TESTPROG 1",
                                             "TESTPROG 0"], keys=keys)
        check_finished(r)
        check(r.exit_codes == want, "exit codes %s, want %s" % (r.exit_codes, want))
        check(all(s is not None for s in r.screens), "a screen dump is missing")
        check(all(s is not None for s in r.states), "a state dump is missing")
    return case


def case_screen_colours(ctx: Context):
    # The screen is cleared with the chosen attribute; text written with
    # its own attributes keeps them; the cursor is where the program left it.
    r = ctx.run(testprog(ctx), args="0", screen_attr=0x1E)
    check_finished(r, 42)
    s = r.screen
    check(s.line(0) == "Hello world", "row 0: %r" % s.line(0))
    check(bytes(s.row_attrs(0)[:11]) == bytes([0x0A] * 6 + [0x1C] * 5),
          "row 0 attributes %s" % s.row_attrs(0)[:11].hex())
    check(set(s.row_attrs(0)[11:]) == {0x1E} and set(s.attrs[80:]) == {0x1E},
          "the cleared screen is not all 1Eh")
    check_cursor(s, 0, 1)
    check(s.video_mode == 3 and s.rows == 25, "mode %02Xh rows %d" %
          (s.video_mode, s.rows))


def case_keys_and_snapshots(ctx: Context):
    # The same script through plain reads, polling, and a drain before each
    # read: every key arrives once and in order, a snapshot is taken when
    # the program asks for the next key, a WAIT delays without losing keys.
    script = ["DUMP", "a", ("WAIT", 3), "DUMP", 0x3B00, "DUMP", "Enter"]
    for mode in ("", "P", "D", "P D"):
        r = ctx.run(testprog(ctx), args="3 " + mode, keys=script)
        check_finished(r, 0x0D)
        want = [b"Hello world", b"1E61", b"3B00", b"1C0D"]
        check_rows(r.screen, 0, [(t, None) for t in want], "mode %r" % mode)
        check(len(r.snapshots) == 3, "mode %r: %d snapshots" %
              (mode, len(r.snapshots)))
        for k, snap in enumerate(r.snapshots):
            check_rows(snap, 0, [(t, None) for t in want[:k + 1]] + [(b"", None)],
                       "mode %r snapshot %d" % (mode, k + 1))
            check_cursor(snap, 0, k + 1, "mode %r snapshot %d" % (mode, k + 1))


def case_dos_reads(ctx: Context):
    # Keys read through DOS (which asks the BIOS itself): snapshots from
    # inside that read work, and a two-part key is two DOS reads but one
    # BIOS read.
    r = ctx.run(testprog(ctx), args="4 S",
                keys=["DUMP", "a", "DUMP", 0x3B00, "DUMP", "b"])
    check_finished(r, ord("b"))
    want = [b"Hello world", b"61", b"00", b"3B", b"62"]
    check_rows(r.screen, 0, [(t, None) for t in want])
    check(len(r.snapshots) == 3, "%d snapshots" % len(r.snapshots))
    for snap, n in zip(r.snapshots, (1, 2, 4)):
        check_rows(snap, 0, [(t, None) for t in want[:n]] + [(b"", None)])


def case_state_dumps(ctx: Context):
    # Vector changes and free memory are visible between the two states.
    r = ctx.run(testprog(ctx), args="0", state_before=True)
    check_finished(r, 42)
    before, after = r.state_before, r.state_after
    check(before.changed_vectors(after) == [0x60],
          "changed vectors %s" % before.changed_vectors(after))
    check(after.vector(0x60) == (0x1234, 0x5678), "int 60h %s" % (after.vector(0x60),))
    check(before.free_paragraphs == after.free_paragraphs and
          before.free_paragraphs > 0x4000,
          "free memory %s / %s" % (before.free_paragraphs, after.free_paragraphs))
    check(after.bda[0x49] == 3, "BIOS data area video mode %02Xh" % after.bda[0x49])


def case_waiting_program(ctx: Context):
    # A program left waiting for a key: the run is stopped (or times out),
    # and what it wrote is still collected.
    r = ctx.run(testprog(ctx), args="2", keys=["a", "DUMP"], stop_after_snapshot=1,
                linger=0.3, timeout=20)
    check(r.stopped and not r.finished and r.exit_code is None,
          "stopped %s finished %s exit %s" % (r.stopped, r.finished, r.exit_code))
    check_rows(r.snapshots[0], 0, [(b"Hello world", None), (b"1E61", None)])
    r = ctx.run(testprog(ctx), args="1", timeout=3)
    check(r.timed_out and r.exit_code is None, "timed out %s exit %s" %
          (r.timed_out, r.exit_code))


def case_program_files(ctx: Context):
    # Files given to the runner land in C:\ (sub-directories too) and come
    # back with the files the run left.
    r = ctx.run(testprog(ctx), args="0",
                files={"DATA.TXT": b"abc", "SUB/X.CMD": b"1"})
    check_finished(r, 42)
    pf = r.program_files()
    check(pf.get("DATA.TXT") == b"abc" and pf.get("SUB/X.CMD") == b"1"
          and "TESTPROG.COM" in pf and len(pf) == 3,
          "program files %s" % sorted(pf))


def case_resident_helper(ctx: Context):
    # TSRHOOK.COM stays resident over 08h and 09h and keeps counting.
    r = ctx.run(os.path.join(ctx.helpers, "TSRHOOK.COM"),
                commands=["TSRHOOK", "TESTPROG 1"], files=[testprog(ctx)],
                keys=[("WAIT", 9), "a"], state_before=True)
    check_finished(r)
    check(r.exit_codes == [0, ord("a")], "exit codes %s" % r.exit_codes)
    installed, later = r.states
    check(r.state_before.changed_vectors(installed) == [8, 9],
          "changed vectors %s" % r.state_before.changed_vectors(installed))
    ticks = [int.from_bytes(s.bda[0xF4:0xF6], "little") for s in r.states]
    check(ticks[0] < ticks[1], "timer ticks counted %s" % ticks)
    if ctx.pc == "freedos":
        # Real keys: a make and a break interrupt for the key.
        presses = int.from_bytes(later.bda[0xF6:0xF8], "little")
        check(presses >= 2, "%d keyboard interrupts counted" % presses)


CASES = {
    # Codes at both ends of the range.
    "exit_codes": exit_codes([0x00FF, 0x0300, "a"], [255, 0, 97, 42]),
    "screen_colours": case_screen_colours,
    "keys_and_snapshots": case_keys_and_snapshots,
    "dos_reads": case_dos_reads,
    "state_dumps": case_state_dumps,
    "waiting_program": case_waiting_program,
    "program_files": case_program_files,
    "resident_helper": case_resident_helper,
}


# A real keyboard has no key for character FFh.
FREEDOS = dict(CASES, exit_codes=exit_codes(["Esc", 0x0300, "a"], [27, 0, 97, 42]))

if __name__ == "__main__":
    sys.exit(main(CASES, needs_exe=False, freedos=FREEDOS))
