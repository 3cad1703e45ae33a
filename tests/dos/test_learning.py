#!/usr/bin/env python3
"""Learning at the keyboard on FreeDOS, with the copy resident and another
program waiting in DOS's buffered input (TESTPROG.COM L), so that InDOS is
set from the start key to the end of the line: the hot keys are taken by the
copy's keyboard hook, the keys between them reach the program once, and the
save that the stop key asks for runs from the DOS-idle hook while the
program still waits. No button comes: the failure outcome, nothing written.
DOSBox's DOS never sets InDOS nor calls int 28h, so these cases run on
FreeDOS only (test_keyboard_learning.py learns buttons in DOSBox)."""

import os
import sys

from dostest import Context, check, check_finished, main, program_files

START_KEY = 0x9000  # Ctrl+Grey+, the shipped start-learning key
STOP_KEY = 0x8E00   # Ctrl+Grey-
SPEAKER_PORT = 0x61
SPEAKER_ON = 0x03   # timer 2 gate and speaker data
EMPTY_INDEX = b"[Code]\t[File]\t;[Description]\r\n"
WAIT_SECONDS = 90 / 18.2065   # the save's wait for a button


def tone_periods(reads):
    """(start, end) times of the spans in which the speaker was on."""
    spans, since = [], None
    for t, v in reads:
        on = v & SPEAKER_ON == SPEAKER_ON
        if on and since is None:
            since = t
        elif not on and since is not None:
            spans.append((since, t))
            since = None
    if since is not None:
        spans.append((since, None))
    return spans


def case_no_button(ctx: Context):
    files = program_files()
    files["TESTPROG.COM"] = os.path.join(ctx.helpers, "TESTPROG.COM")
    keys = [("AT", 2), "h", START_KEY, "a", "b", STOP_KEY,
            ("WATCH", SPEAKER_PORT, WAIT_SECONDS + 4.0), "c", "Enter"]
    r = ctx.run(commands=["KOVRIN.EXE -r", "TESTPROG L", "KOVRIN.EXE -u"], files=files,
                keys=keys, timeout=60)
    check_finished(r)
    check(r.exit_codes == [0, 4, 0], "exit codes %s" % r.exit_codes)
    # DOS's echo of the line, then the program's copy of what it got.
    lines = [ln for ln in r.screens[1].lines() if ln]
    check(lines[-2:] == ["habc", "habc"], "the program's line: %r" % lines[-2:])
    # The save's tone (50 Hz while it waits for a button, then the failure
    # signal) sounds while the program still waits inside DOS, and ends.
    spans = tone_periods(r.port_reads)
    check(spans, "the speaker never sounded after the stop key")
    first_read = r.port_reads[0][0]
    begin, end = spans[0][0], spans[-1][1]
    check(begin - first_read < 2.0, "the save began %.1f s after the stop key" %
          (begin - first_read))
    check(end is not None, "the speaker still sounds at the end of the watch")
    check(end - begin >= WAIT_SECONDS - 0.5, "the save's tones lasted only %.1f s" %
          (end - begin))
    written = sorted(k for k in r.program_files() if k.upper().endswith(".CMD"))
    check(not written, "command files written: %s" % written)
    index = r.files.get("KOVRIN.LST")
    check(index == EMPTY_INDEX, "the index is %r" % index)


FREEDOS = {
    "no_button": case_no_button,
}

if __name__ == "__main__":
    sys.exit(main({}, freedos=FREEDOS))
