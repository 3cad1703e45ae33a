#!/usr/bin/env python3
"""KOVRIN.EXE resident in DOSBox, as users run it: -r installs it, a button
of the virtual remote then types its command into another program (the key
echo of TESTPROG.COM), a second -r replaces the copy (still one in the
memory control block chain), -u removes it, leaving vectors and memory as
before the first -r, and a second -u finds none. The same loaded high,
with RTC timing, with the service log and with the robust former. Under another resident program that hooked over the copy,
-u and -r are refused and change nothing."""

import os
import sys

from dostest import RULE, Context, check, check_finished, check_rows, main
import dosrun
import remote
import remote_demo

# TESTPROG.COM moves int 60h for the harness's own tests.
TESTPROG_VECTOR = 0x60
RUNNING = b"KOVrin is now in memory - running."
REMOVED = b" Resident KOVrin removed from memory."
NONE_FOUND = b" No Resident found in memory."
REFUSED = b" Resident KOVrin cannot be removed: another program was installed after it."
TYPED = "abc"


def copies(state) -> list:
    """The program blocks of resident copies."""
    return [b for b in state.blocks_named("KOVRIN") if b.owner == b.segment + 1]


def blocks(state) -> list:
    """The chain without the names of free blocks, which hold leftovers."""
    return [(b.segment, b.last, b.owner, b.paragraphs, b.name if b.owner else "") for b in state.memory_blocks]


def largest_upper_block(state) -> int:
    return max([b.paragraphs for b in state.memory_blocks if b.segment >= 0xA000 and b.owner == 0] or [0])


def load_paragraphs(exe: str) -> int:
    """What DOS must find free to load the program: the PSP, the image
    and the header's minimum allocation."""
    with open(exe, "rb") as f:
        h = f.read(32)
    last, pages, header, minimum = (int.from_bytes(h[i:i + 2], "little") for i in (2, 4, 8, 10))
    size = pages * 512 - (512 - last if last else 0) - header * 16
    return 0x10 + (size + 15) // 16 + minimum


def report_row(screen, text: bytes) -> int:
    for row in range(25):
        if screen.row_chars(row).rstrip(b" ") == text:
            return row
    return -1


def check_report(screen, text: bytes, what: str, rule_attr: int):
    row = report_row(screen, text)
    check(row >= 0, "%s: no line %r on the screen" % (what, text))
    check_rows(screen, row, [(text, 0x05), (RULE, rule_attr)], what)


def resident(loadhigh: bool, timing: str = "Auto", former: str = "", service_mode: int = 0):
    def case(ctx: Context):
        code = remote_demo.button_code(ctx.decoder)
        files = remote_demo.files(code, timing, former=former)
        files["KOVRIN.INI"] = remote_demo.settings(timing, service_mode=service_mode, former=former)
        files[remote_demo.COMMAND_FILE] = remote_demo.command_file(code, TYPED)
        files["TESTPROG.COM"] = os.path.join(ctx.helpers, "TESTPROG.COM")
        start = "LH KOVRIN.EXE" if loadhigh else "KOVRIN.EXE"
        testprog = "TESTPROG %d" % len(TYPED)
        with remote.VirtualRemote() as vr:
            # The presses come once the first -r has ended; TESTPROG reads
            # what the first that is received typed from the BIOS buffer. A
            # loaded host can make DOSBox lose one (a slow emulated clock
            # stretches a burst past the capture's limits); what the later
            # ones type after TESTPROG has ended nobody reads.
            presser = remote.Presser(vr, remote_demo.BUTTON, presses=3, pause=2.0, ready="EXIT1.TXT")
            r = ctx.run(commands=[start + " -r", testprog, start + " -r", "KOVRIN.EXE -u", "KOVRIN.EXE -u"],
                        files=files,
                        state_before=True, serial1=vr.serial1, companion=presser, timeout=60)
        check(presser.played >= 1, "the button was never pressed")
        check_finished(r)
        check(r.exit_codes == [0, ord(TYPED[-1]), 0, 0, 0], "exit codes %s" % r.exit_codes)
        first, echo, second, removed, none = r.screens
        check_report(first, RUNNING, "first -r", 0x05)
        typed = [line for line in echo.lines() if line]
        want = ["%04X" % dosrun.key(ch) for ch in TYPED]
        check(typed[-len(want):] == want, "TESTPROG read %r, want %r" % (typed[-len(want):], want))
        check_report(second, RUNNING, "second -r", 0x05)
        check_report(removed, REMOVED, "first -u", 0x0F)
        check_report(none, NONE_FOUND, "second -u", 0x0F)
        log = next((v for k, v in r.files.items() if k.upper() == "LOG.TXT"), None)
        if service_mode:
            check(log is not None and code.encode() in log, "the resident copy logged no press: %r" % log)
        else:
            check(log is None, "a log written with ServiceMode=0")

        before, states = r.state_before, r.states
        check(copies(before) == [], "a copy resident before the test")
        # LH puts the program into upper memory only where its load size fits.
        high = loadhigh and load_paragraphs(ctx.exe) <= largest_upper_block(before)
        for i, what in ((0, "first -r"), (2, "second -r")):
            found = copies(states[i])
            check(len(found) == 1, "%d resident copies after the %s: %s" % (len(found), what, found))
            check((found[0].segment >= 0xA000) == high,
                  "after the %s the copy lies at %04Xh" % (what, found[0].segment))
        check(copies(states[3]) == [], "a copy left after -u")
        changed = [n for n in before.changed_vectors(states[3]) if n != TESTPROG_VECTOR]
        check(not changed, "vectors changed after -u: %s" % ", ".join("%02Xh" % n for n in changed))
        check(blocks(before) == blocks(states[3]),
              "memory blocks before -r %s, after -u %s" % (blocks(before), blocks(states[3])))
    return case


def types_at_the_prompt(ctx: Context):
    """The demonstration: after -r the button types a command line into a
    DOS prompt, which runs it."""
    r, pressed = remote_demo.run_resident(ctx.exe, ctx.helpers, remote_demo.button_code(ctx.decoder),
                                          timeout=40)
    ctx.results.append(r)
    check(pressed, "the button was never pressed")
    check_finished(r)
    check(r.exit_codes == [0, 0, 0], "exit codes %s" % r.exit_codes)
    lines = r.screens[1].lines()
    check("Hello from the remote!" in lines, "the prompt did not run the typed command: %s" % lines)
    check_report(r.screen, REMOVED, "-u", 0x0F)


def foreground_replaces(ctx: Context):
    """-d over a resident copy removes it silently; after "Q" nothing of
    either copy is left hooked or allocated."""
    r = ctx.run(commands=["KOVRIN.EXE -r", "KOVRIN.EXE -d"], keys=[("WAIT", 36), "Q"], state_before=True)
    check_finished(r)
    check(r.exit_codes == [0, 0], "exit codes %s" % r.exit_codes)
    check(report_row(r.screen, REMOVED) < 0, "-d reported the removal")
    check(copies(r.states[1]) == [], "a copy left after -d")
    changed = r.state_before.changed_vectors(r.states[1])
    check(not changed, "vectors changed: %s" % ", ".join("%02Xh" % n for n in changed))
    check(blocks(r.state_before) == blocks(r.states[1]), "memory blocks before -r %s, after -d %s"
          % (blocks(r.state_before), blocks(r.states[1])))


def refused(ctx: Context):
    """TSRHOOK.COM hooks 08h and 09h over the resident copy and passes them
    on to it: -u and -r leave everything as it is, and both go on working."""
    r = ctx.run(commands=["KOVRIN.EXE -r", "TSRHOOK", "KOVRIN.EXE -u", "KOVRIN.EXE -r"],
                files=dict(remote_demo.files(remote_demo.CODE),
                           **{"TSRHOOK.COM": os.path.join(ctx.helpers, "TSRHOOK.COM")}))
    check_finished(r)
    check(r.exit_codes == [0, 0, 1, 1], "exit codes %s, want 0 0 1 1" % r.exit_codes)
    for screen, what in ((r.screens[2], "-u"), (r.screens[3], "-r")):
        check_report(screen, REFUSED, what, 0x0F)
    hooked = r.states[1]
    for state, what in ((r.states[2], "-u"), (r.states[3], "-r")):
        check(len(copies(state)) == 1, "resident copies after the refused %s: %s" % (what, copies(state)))
        check(blocks(state) == blocks(hooked), "memory blocks changed by the refused %s" % what)
        changed = hooked.changed_vectors(state)
        check(not changed, "vectors changed by the refused %s: %s" % (what, changed))
    ticks = [int.from_bytes(s.bda[0xF4:0xF6], "little") for s in r.states[1:]]
    check(ticks[0] < ticks[-1], "TSRHOOK's timer ticks %s" % ticks)


CASES = {
    "install_type_replace_remove": resident(loadhigh=False),
    "loaded_high": resident(loadhigh=True),
    "rtc_timing": resident(loadhigh=False, timing="RTC"),
    # The copy keeps the service log's code and the robust former's only
    # when the settings choose them.
    "service_log": resident(loadhigh=False, service_mode=1),
    "robust_former": resident(loadhigh=False, former="Robust"),
    "types_at_the_prompt": types_at_the_prompt,
    "foreground_replaces": foreground_replaces,
    "refused_under_another_program": refused,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
