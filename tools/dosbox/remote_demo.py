#!/usr/bin/env python3
"""KOVRIN.EXE's main job in DOSBox: a button of the virtual remote types a
command's keys.

KOVRIN.EXE -d runs beside one command file for the remote's button; the
remote presses it once the program waits for keys, KOVRIN.EXE receives the
burst, forms its code, finds the command and types its keys into its own
foreground loop, which echoes them and ends on the closing capital "Q".
The screen it left is printed.

    remote_demo.py --exe build/dos/KOVRIN.EXE --helpers build/tools/dosbox \\
        --decoder build/tools/kovrin-decode/kovrin-decode
"""

import argparse
import os
import subprocess
import sys
from typing import Dict

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosrun  # noqa: E402
import remote  # noqa: E402

DIST = os.path.join(HERE, "..", "..", "dist")
BUTTON = remote.PulseDistanceButton(0x5AC3)
# What code forming makes of the button: one bit per space, 1 for a long one,
# so its number in hexadecimal (the tests check it with the host decoder).
CODE = "%X" % BUTTON.code
TEXT = "Hello from the remote!Q"
COMMAND_FILE = "HELLO.CMD"
TICKS_PER_KEY = 1


def key_names() -> bytes:
    with open(os.path.join(DIST, "KOVRIN.KEY"), "rb") as f:
        return f.read()


def key_text(ch: str) -> str:
    """The name that the shipped key-name file gives the key typing `ch`."""
    for line in key_names().decode("cp437").splitlines()[1:]:
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0] == str(ord(ch)):
            return fields[2]
    raise ValueError("no key name for %r" % ch)


def command_file(code: str, text: str, delay: int = TICKS_PER_KEY) -> bytes:
    """A command file for `code` whose action types `text`, one key every
    `delay` ticks; a CR in `text` is the Enter key."""
    lines = ["[Delay]\t[Key]\tCode=" + code]
    lines += ["%d\t%s" % (delay, "Enter" if ch == "\r" else key_text(ch)) for ch in text]
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def settings(timing: str = "Auto", service_mode: int = 0, pin: str = "DSR", former: str = "") -> bytes:
    """The settings file; `former` adds a CodeFormer line."""
    text = ("COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=%s\r\n"
            "StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
            "TimingSource=%s\r\nEnableActionSound=1\r\nServiceMode=%d\r\n" % (pin, timing, service_mode))
    if former:
        text += "CodeFormer=%s\r\n" % former
    return text.encode()


def files(code: str, timing: str = "Auto", pin: str = "DSR", former: str = "") -> Dict[str, bytes]:
    """KOVRIN.EXE's neighbours: key names, settings and the command file."""
    return {"KOVRIN.KEY": key_names(), "KOVRIN.INI": settings(timing, pin=pin, former=former),
            COMMAND_FILE: command_file(code, TEXT)}


def button_code(decoder: str) -> str:
    """The code that KOVRIN.EXE's code forming gives the button, from the
    host decoder."""
    out = subprocess.run([decoder], input=BUTTON.mode2().encode(), stdout=subprocess.PIPE, check=True)
    codes = out.stdout.decode("ascii").split()
    if len(codes) != 1 or codes[0] == "-":
        raise RuntimeError("the decoder gives %r for the button" % codes)
    return codes[0]


def run(exe: str, helpers: str, code: str, timing: str = "Auto", pin: str = "DSR", former: str = "", **kw):
    """Runs the demonstration with the remote on `pin`; returns the run's
    result and whether the button was pressed. The press comes once the
    program waits for keys (KEYFEED's snapshot); the keys are then up to the
    program."""
    with remote.VirtualRemote(remote.PINS[pin]) as vr:
        presser = remote.Presser(vr, BUTTON, presses=1)
        r = dosrun.run(exe, "-d", files=files(code, timing, pin, former), keys=["DUMP"], helper_dir=helpers,
                       serial1=vr.serial1, companion=presser, **kw)
    return r, presser.played == 1


# Resident: what the button types at the DOS prompt of a shell started after
# the installation; its last word leaves that shell again.
PROMPT_TEXT = "echo Hello from the remote!\rexit\r"


def run_resident(exe: str, helpers: str, code: str, timing: str = "Auto", pin: str = "DSR", **kw):
    """KOVRIN.EXE -r, then a command interpreter whose prompt the button's
    keys go to, then KOVRIN.EXE -u; returns the run's result and whether the
    button was pressed. The press comes once -r has ended."""
    neighbours = files(code, timing, pin)
    neighbours[COMMAND_FILE] = command_file(code, PROMPT_TEXT)
    with remote.VirtualRemote(remote.PINS[pin]) as vr:
        presser = remote.Presser(vr, BUTTON, presses=1, ready="EXIT1.TXT")
        r = dosrun.run(exe, commands=["KOVRIN.EXE -r", "COMMAND", "KOVRIN.EXE -u"], files=neighbours,
                       helper_dir=helpers, serial1=vr.serial1, companion=presser, **kw)
    return r, presser.played == 1


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True, help="the built KOVRIN.EXE")
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    p.add_argument("--decoder", required=True, help="the built kovrin-decode")
    p.add_argument("--timing", default="Auto", help="TimingSource setting")
    p.add_argument("--pin", choices=sorted(remote.PINS), default="DSR", help="COMInputSignal setting")
    p.add_argument("--resident", action="store_true",
                   help="install with -r and let the button type at the DOS prompt")
    a = p.parse_args()
    code = button_code(a.decoder)
    print("The remote's button gives the code %s; %s holds:" % (code, COMMAND_FILE))
    sys.stdout.write(command_file(code, PROMPT_TEXT if a.resident else TEXT).decode("cp437").replace("\r\n", "\n"))
    if a.resident:
        r, pressed = run_resident(a.exe, a.helpers, code, a.timing, a.pin, timeout=30)
    else:
        r, pressed = run(a.exe, a.helpers, code, a.timing, a.pin, timeout=30)
    print("--- the screen KOVRIN.EXE left%s:" % (" after the press" if pressed else "; the button was never pressed"))
    if r.screen:
        print("\n".join(line for line in r.screen.lines() if line))
    print("exit code %s%s" % (r.exit_code, " (timed out)" if r.timed_out else ""))
    return 0 if r.finished and r.exit_code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
