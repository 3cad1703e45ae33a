#!/usr/bin/env python3
"""Key names and settings file in DOSBox: a missing key file, a first start
without a settings file, and the "-c" dialogue typed by KEYFEED."""

import sys
from typing import Dict, List, Optional

from dostest import (DEFAULT_INI, RULE, Context, check, check_blank_from,
                     check_cursor, check_finished, check_rows, fail, main,
                     program_files)

BANNER_ROWS = 4


def host_file(files: Dict[str, bytes], name: str) -> Optional[bytes]:
    for k, v in files.items():
        if k.upper() == name:
            return v
    return None


def check_after_banner(screen, rows: List[bytes], what: str):
    """Below the banner exactly these rows, in the screen's normal attribute
    (0x07 here, which is also the dialogue's light grey), nothing after."""
    check_rows(screen, BANNER_ROWS, [(t, None) for t in rows], what)
    check_blank_from(screen, BANNER_ROWS + len(rows), what)


def case_missing_key_file(ctx: Context):
    r = ctx.run(args="-r", files=program_files(key=False), timeout=30)
    check_finished(r, 0)
    check_after_banner(r.screen, [b'Key file "%s:\\KOVRIN.key" not found.' % ctx.drive.encode()],
                       "final screen")
    check_cursor(r.screen, 0, BANNER_ROWS + 1)
    check(host_file(r.files, "KOVRIN.INI") == DEFAULT_INI,
          "the settings file was touched")


def case_first_start_resident(ctx: Context):
    r = ctx.run(args="-r", files=program_files(ini=None), timeout=30)
    check_finished(r, 0)
    check_after_banner(r.screen, [b'Ini file "%s:\\KOVRIN.ini" not found.' % ctx.drive.encode(),
                                  b"Configuring to default values!"], "final screen")
    ini = host_file(r.files, "KOVRIN.INI")
    check(ini == DEFAULT_INI, "settings file %r, want %r" % (ini, DEFAULT_INI))
    left = sorted(k.upper() for k in r.program_files())
    check(left == ["KOVRIN.EXE", "KOVRIN.INI", "KOVRIN.KEY"],
          "files beside the program: %s" % left)


def line(text: str) -> list:
    return list(text) + ["Enter"]


QUESTIONS = [
    b"COM Number [now:1] (1,2,3,4): ",
    b"COM Address [now:03F8] (e.g. 2f8): ",
    b"COM IRQ [now:4] (4,3): ",
    b"COM Input Pin [now:DSR] (CTS,DSR,DCD): ",
    b"Key for start learning [now:Ctrl+Grey+] (press key!): ",
    b"Key for stop learning [now:Ctrl+Grey-] (press key!): ",
    b"Timing source [now:Auto] (Auto,Time,RTC,Pentium): ",
    b"EnableActionSound [now:1] (0,1): ",
]


def case_configure_without_settings(ctx: Context):
    keys = ["DUMP"]  # at the first question
    keys += line("2") + line("2f8") + line("") + line("dcdx")
    keys += [0x3B00]   # F1 for start learning
    keys += [0xE00D]   # the keypad's Enter for stop learning
    keys += line("time") + line("0")
    r = ctx.run(args="-c", files=program_files(ini=None), keys=keys, timeout=40)
    check_finished(r, 0)
    head = [b'Ini file "%s:\\KOVRIN.ini" not found.' % ctx.drive.encode(),
            b"Configuring to default values!",
            b"Configuration (Enter = no change):"]
    check(len(r.snapshots) == 1, "%d snapshots" % len(r.snapshots))
    first = r.snapshots[0]
    check_after_banner(first, head + [QUESTIONS[0].rstrip()], "at the first question")
    check_cursor(first, len(QUESTIONS[0]), BANNER_ROWS + len(head), "at the first question")
    answers = [b"2", b"2f8", b"", b"dcdx", b"F1", b"GreyEnter", b"time", b"0"]
    rows = head + [(q + a).rstrip() for q, a in zip(QUESTIONS, answers)] + [RULE, b""]
    check_after_banner(r.screen, rows, "final screen")
    check_cursor(r.screen, 0, BANNER_ROWS + len(rows), "final screen")
    attrs = r.screen.row_attrs(BANNER_ROWS + 2)
    check(attrs[0] == 0x05, "heading attribute %02Xh" % attrs[0])
    attrs = r.screen.row_attrs(BANNER_ROWS + len(rows) - 2)
    check(attrs[0] == 0x0F, "rule attribute %02Xh" % attrs[0])
    want = (b"COMNumber=2\r\nCOMADDR=$02F8\r\nCOMIRQ=4\r\nCOMInputSignal=DCD\r\n"
            b"StartLearningKey=F1\r\nStopLearningKey=GreyEnter\r\n"
            b"TimingSource=Time\r\nEnableActionSound=0\r\nServiceMode=0\r\n")
    ini = host_file(r.files, "KOVRIN.INI")
    if ini != want:
        fail("settings file %r, want %r" % (ini, want))
    left = sorted(k.upper() for k in r.program_files())
    check(left == ["KOVRIN.EXE", "KOVRIN.INI", "KOVRIN.KEY", "KOVRIN.LST"],
          "files beside the program: %s" % left)


CASES = {
    "missing_key_file": case_missing_key_file,
    "first_start_resident": case_first_start_resident,
    "configure_without_settings": case_configure_without_settings,
}

if __name__ == "__main__":
    sys.exit(main(CASES, freedos=CASES))
