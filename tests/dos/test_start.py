#!/usr/bin/env python3
"""Program start in DOSBox: banner, switch list, usage help, unknown switches,
the refusal of an 80286."""

import os
import shutil
import sys
import tempfile
from typing import List, Optional, Sequence, Tuple

from dostest import (DEFAULT_INI, RULE, Context, check, check_blank_from, check_cursor,
                     check_finished, check_rows, fail, main, program_files)

NORMAL = None  # the screen's own attribute
PAUSE = "pause"

# (colour, text): colour is a foreground colour number, or NORMAL.
Line = Tuple[Optional[int], bytes]

BANNER: List[Line] = [
    (15, RULE),
    (2, b'Program "Kovrin" for computer infrared remote control (DOS version)'),
    (2, b" version: KOVrin version 0.13"),
    (15, RULE),
]

SWITCHES: List[Line] = [
    (5, b" Use switches:"),
    (15, b"              -? ... for help"),
    (15, b"              -c ... to configure"),
    (15, b"              -r ... let resident"),
    (15, b"              -u ... remove resident"),
    (15, RULE),
]

BLANK: List[Line] = [(NORMAL, b" ")]

HELP: list = [
    (5, b"Usage:"),
    (15, b' Configure program("-c" switch):'),
    (7, b"  1) COM port number (BIOS assignment)"),
    (7, b"  2) COM port address (lower priority than port number)"),
    (7, b"  3) COM port IRQ"),
    (7, b"  4) COM port input pin"),
    (7, b"  5) Key for start learning"),
    (7, b"  6) Key for stop learning"),
    (7, b"  7) Timing source"),
    (7, b"  8) Enable receiving sound"),
    (7, b"  9) Service mode (manually)"),
    (7, b'  10)program creates settings file "KOVrin.ini"'),
    PAUSE,
    (15, b' Run program ("-r" switch):'),
    (7, b'  1) use "KOVrin.exe -r" to let program as resident'),
    PAUSE,
    (15, b" Learning - capturing keys:"),
    (7, b"  1) start learning : push starting key for learning (default Ctrl-Shift-Gray+)"),
    (7, b"  2) now push required keys (action)"),
    (7, b"  3) stop learning : push stopping key for learning (default Ctrl-Shift-Gray-)"),
    (7, b"  4) during sound signal push required button on Remote Control"),
    (7, b'  5) program creates "*.cmd" file with learned keys'),
    (7, b'  6) program updates "KOVrin.lst" file'),
    (7, b"  7) test learned action by pushing button on Remote Control"),
    PAUSE,
    (15, b" Executing command:"),
    (7, b"  1) push learned button on your Remote Control"),
    (7, b"  2) program executes keyboard action (exactly as you type, with delays too)"),
    (7, b'  3) if you want modify delays or keys edit appropriate "*.cmd" file'),
    PAUSE,
    (15, b" Clearing commands:"),
    (7, b'  1) delete appropriate "*.cmd" files'),
    PAUSE,
    (15, b' Remove program from memory ("-u" switch):'),
    (7, b'  1) use "KOVrin.exe -u" to remove resident program from memory'),
    PAUSE,
    (15, b" More information about operation:"),
    (7, b"  see Readme.txt file"),
    (15, RULE),
]


def transcript_until(lines: Sequence, pauses: Optional[int]) -> List[Line]:
    """The lines printed before pause number `pauses` (None: all of them)."""
    out, seen = [], 0
    for ln in lines:
        if ln == PAUSE:
            seen += 1
            if pauses is not None and seen == pauses:
                return out
            continue
        out.append(ln)
    if pauses is not None:
        raise ValueError("only %d pauses" % seen)
    return out


def check_screen(screen, printed: List[Line], normal: int, what: str):
    """The screen shows the end of what was printed from the top of a cleared
    screen: at most 24 lines, the cursor at the start of the next row."""
    shown = printed[-(25 - 1):]
    rows = [(text, normal if c is NORMAL else (normal & 0xF0) | c)
            for c, text in shown]
    check_rows(screen, 0, rows, what)
    check_blank_from(screen, len(rows), what)
    check_cursor(screen, 0, len(rows), what)


def check_nothing_left(r):
    before, after = r.state_before, r.state_after
    changed = before.changed_vectors(after)
    check(not changed, "interrupt vectors changed: %s" %
          ", ".join("%02Xh" % n for n in changed))
    check(before.free_paragraphs == after.free_paragraphs,
          "free memory %d paragraphs before, %d after" %
          (before.free_paragraphs, after.free_paragraphs))


def simple_start(args: str, body: List[Line], normal: int = 0x07):
    def case(ctx: Context):
        r = ctx.run(args=args, screen_attr=normal, state_before=True, timeout=30)
        check_finished(r, 0)
        check_screen(r.screen, BANNER + body + BLANK, normal, "final screen")
        check_nothing_left(r)
    return case


def help_run(keys: list, pauses_seen: List[int]):
    """-? with a snapshot before each key. pauses_seen: the pause at which
    each snapshot should be taken."""
    def case(ctx: Context):
        script = []
        for k in keys:
            script += ["DUMP", k]
        r = ctx.run(args="-?", keys=script, timeout=30)
        check_finished(r, 0)
        check(len(r.snapshots) == len(pauses_seen),
              "%d times waited for a key, want %d" % (len(r.snapshots), len(pauses_seen)))
        for snap, pause in zip(r.snapshots, pauses_seen):
            check_screen(snap, BANNER + transcript_until(HELP, pause), 0x07,
                         "at pause %d" % pause)
        check_screen(r.screen, BANNER + transcript_until(HELP, None) + BLANK, 0x07,
                     "final screen")
    return case


def case_help_too_few_keys(ctx: Context):
    # Five keys for six pauses: the program is left waiting at the sixth.
    script = []
    for k in ["x", "Space", "Enter", "1", "q"]:
        script += ["DUMP", k]
    script.append("DUMP")
    r = ctx.run(args="-?", keys=script, stop_after_snapshot=6, linger=1.0, timeout=30)
    check(not r.timed_out, "never waited a sixth time (%.1f s)" % r.elapsed)
    check(r.exit_code is None, "ended with exit code %s while waiting" % r.exit_code)
    check(len(r.snapshots) == 6, "%d snapshots" % len(r.snapshots))
    check_screen(r.snapshots[5], BANNER + transcript_until(HELP, 6), 0x07,
                 "at pause 6")


def case_286_refused(ctx: Context):
    # DOSBox has no 80286: a copy of the program whose class test always
    # takes the 80286 branch (the jump after "test $0xF000, %ax" made
    # unconditional) stands in for one.
    with open(ctx.exe, "rb") as f:
        image = bytearray(f.read())
    at = image.find(b"\xa9\x00\xf0\x74")
    check(at >= 0, "the 80286 branch of the class test is not found")
    image[at + 3] = 0xEB
    workdir = tempfile.mkdtemp(prefix="kovrin-286-")
    try:
        exe = os.path.join(workdir, "KOVRIN.EXE")
        with open(exe, "wb") as f:
            f.write(image)
        normal = 0x17  # a foreground that is not yellow, on a background
        r = ctx.run(program=exe, files=program_files(), screen_attr=normal, timeout=30)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    check_finished(r, 0)
    yellow = (normal & 0xF0) | 14
    check_rows(r.screen, 0, [(b"Program stopped:", yellow),
                             (b"Minimum requirement is 386 processor!", yellow),
                             (RULE, yellow), (b" ", normal)], "refusal")
    check_blank_from(r.screen, 4, "refusal")
    check_cursor(r.screen, 0, 4, "refusal")


def port_refused(settings: bytes, reason: bytes):
    """Port settings on the system board's lines or ports: refused at start
    in yellow, nothing installed, exit code 0."""
    def case(ctx: Context):
        ini = DEFAULT_INI
        for line in settings.split(b"\n"):
            key = line.split(b"=")[0] + b"="
            start = ini.index(key)
            ini = ini[:start] + line + ini[ini.index(b"\r\n", start):]
        normal = 0x17
        r = ctx.run(args="-r", files=program_files(ini), screen_attr=normal, state_before=True, timeout=30)
        check_finished(r, 0)
        yellow = (normal & 0xF0) | 14
        check_rows(r.screen, len(BANNER), [(b"Program stopped:", yellow), (reason, yellow),
                                           (RULE, yellow), (b" ", normal)], "refusal")
        check_nothing_left(r)
    return case


CASES = {
    "no_argument": simple_start("", SWITCHES),
    "no_argument_coloured_screen": simple_start("", SWITCHES, normal=0x1E),
    "capital_switch": simple_start("-R", []),
    "unknown_switch": simple_start("-x", []),
    "help_six_keys": help_run(["x", "Space", "Enter", "1", "q", "Esc"],
                              [1, 2, 3, 4, 5, 6]),
    # F1 arrives as two parts: the second part answers the second pause
    # without asking the keyboard again.
    "help_two_part_key": help_run(["F1", "x", "y", "z", "Enter"], [1, 3, 4, 5, 6]),
    "help_too_few_keys": case_help_too_few_keys,
    "processor_286_refused": case_286_refused,
    "port_keyboard_line_refused": port_refused(b"COMIRQ=17", b"COMIRQ=17 is a system board interrupt line!"),
    "port_timer_address_refused": port_refused(b"COMNumber=0\nCOMADDR=$0040",
                                               b"COMADDR=$0040 is a system board address!"),
}

# On FreeDOS the pauses are answered by real keys through IRQ 1.
FREEDOS = {n: CASES[n] for n in (
    "no_argument", "no_argument_coloured_screen", "capital_switch", "unknown_switch",
    "help_six_keys", "help_two_part_key", "help_too_few_keys", "processor_286_refused")}

if __name__ == "__main__":
    sys.exit(main(CASES, freedos=FREEDOS))
