#!/usr/bin/env python3
"""Learning at the keyboard in DOSBox, with real keystrokes (DOSBox's window
on an X server of the test's own, keys sent with xdotool, so they arrive as
make and break codes through IRQ 1) and the virtual remote on COM1's DSR.
KOVRIN.EXE is resident while TESTPROG.COM reads a line through DOS: a
button is learned for an action and then types it; learned again, it types
the new action from the same command file and index line; a second button
gets a new numbered command file and its index line at once and works
without a restart."""

import re
import sys

from dostest import Context, check, check_finished, main, program_files
import remote
import xkeys

START = "ctrl+KP_Add"       # the shipped start-learning key, Ctrl+Grey+
STOP = "ctrl+KP_Subtract"   # the stop-learning key, Ctrl+Grey-
FIRST = remote.PulseDistanceButton(0x5AC3)
SECOND = remote.PulseDistanceButton(0x3C96)
INDEX_HEADER = "[Code]\t[File]\t;[Description]\r\n"


def learn(keys: str, button: remote.PulseDistanceButton) -> list:
    """Start key, the action's keys, stop key, the button during the low
    tone; then, once the save has signalled, the button once more."""
    return [("keys", START), ("pause", 0.5), ("keys", keys), ("pause", 0.3), ("keys", STOP),
            ("pause", 1.0), ("button", button), ("pause", 1.5),
            ("button", button), ("pause", 3.0)]


def command_pattern(code: str, keys: str) -> str:
    return re.escape("[Delay]\t[Key]\tCode=%s\r\n" % code) + "".join(r"\d+\t%s\r\n" % k for k in keys.split())


def case_learn_relearn_and_a_new_button(ctx: Context):
    missing = xkeys.available()
    check(missing is None, "missing: %s (scripts/install-deps.sh installs them)" % missing)
    first, second = (ctx.decode(b.mode2()) for b in (FIRST, SECOND))
    check(len(first) == 1 and len(second) == 1 and first != second,
          "the decoder gives %r and %r for the buttons" % (first, second))
    steps = [("pause", 1.0)] + learn("h i", FIRST) + learn("y o", FIRST) + learn("n", SECOND) + \
        [("keys", "Return")]
    files = program_files()
    files["TESTPROG.COM"] = ctx.helpers + "/TESTPROG.COM"
    with xkeys.XServer() as x, remote.VirtualRemote() as vr:
        user = xkeys.KeyboardUser(x, vr, steps, ready="EXIT1.TXT")
        # The index as learning left it is copied before -u rebuilds it.
        r = ctx.run(commands=["KOVRIN.EXE -r", "TESTPROG.COM L", "copy KOVRIN.LST LEARNED.LST >NUL",
                              "KOVRIN.EXE -u"], files=files,
                    serial1=vr.serial1, companion=user, display=x.display, timeout=70)
    check(user.done, "the keyboard user stopped: %s; steps taken: %s; DOSBox said: %s" %
          (user.error, user.log, r.dosbox_output.strip()))
    check_finished(r)
    check(r.exit_codes[0] == 0 and r.exit_codes[3] == 0, "exit codes %s" % r.exit_codes)
    # Each action once as typed while learning, once as the button typed
    # it; the hot keys reach nobody.
    lines = [ln for ln in r.screens[1].lines() if ln]
    check(lines[-2:] == ["hihiyoyonn"] * 2, "the program's line: %r" % lines[-2:])

    commands = sorted(k for k in r.program_files() if k.upper().endswith(".CMD"))
    check(len(commands) == 2, "command files: %s" % commands)
    by_code = {}
    for name in commands:
        check(re.fullmatch(r"\d{1,5}\.CMD", name.upper()) is not None, "a command file named %s" % name)
        text = r.files[name].decode("cp437")
        by_code[text.split("Code=", 1)[1].split("\r\n", 1)[0]] = (name.upper(), text)
    check(sorted(by_code) == sorted(first + second), "codes in the command files: %s" % sorted(by_code))
    first_name, first_text = by_code[first[0]]
    second_name, second_text = by_code[second[0]]
    check(re.fullmatch(command_pattern(first[0], "y o"), first_text) is not None,
          "the re-learned button's file: %r" % first_text)
    check(re.fullmatch(command_pattern(second[0], "n"), second_text) is not None,
          "the second button's file: %r" % second_text)
    # The start rebuilt the index; each learned button appended one line,
    # the re-learned one none.
    index = r.files.get("LEARNED.LST", b"").decode("cp437")
    want = INDEX_HEADER + "%s\tC:\\%s\t;<action>1\r\n%s\tC:\\%s\t;<action>2\r\n" % (
        first[0], first_name, second[0], second_name)
    check(index == want, "the index after learning is %r, want %r" % (index, want))
    # The next start's rebuild reads both files.
    rebuilt = r.files.get("KOVRIN.LST", b"").decode("cp437").split("\r\n")
    want = ["%s\tC:\\%s\t;yo" % (first[0], first_name), "%s\tC:\\%s\t;n" % (second[0], second_name)]
    check(rebuilt[0] + "\r\n" == INDEX_HEADER and sorted(rebuilt[1:-1]) == sorted(want) and rebuilt[-1] == "",
          "the rebuilt index: %r" % rebuilt)


CASES = {
    "learn_relearn_and_a_new_button": case_learn_relearn_and_a_new_button,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
