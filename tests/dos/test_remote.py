#!/usr/bin/env python3
"""KOVRIN.EXE -d in DOSBox with the virtual remote on COM1's DSR or CTS: a
pressed button types its command's keys into the foreground loop, which
echoes them and ends on their closing "Q"; in service mode every burst and
its code are written to the log, as sent and as the host's decoder forms
them."""

import sys

from dostest import (Context, check, check_finished, check_nothing_left,
                     check_rows, main)
import dosrun
import remote
import remote_demo

BANNER_ROWS = 4
PROMPT = b'Press big "Q" to quit'
SEPARATOR = ";" + "-" * 40


def button_code(ctx: Context, former: str = "") -> str:
    # Both formers read the button's bits alike.
    codes = ctx.decode(remote_demo.BUTTON.mode2(), (former or "standard").lower())
    check(codes == [remote_demo.CODE], "the decoder gives %r for the button, want %s" % (codes, remote_demo.CODE))
    return codes[0]


def types_keys(timing: str, report: bytes, pin: str = "DSR", former: str = ""):
    def case(ctx: Context):
        r, pressed = remote_demo.run(ctx.exe, ctx.helpers, button_code(ctx, former), timing, pin, former,
                                     state_before=True, timeout=40)
        ctx.results.append(r)
        check(pressed, "the button was never pressed")
        check_finished(r, 0)
        check_rows(r.screen, BANNER_ROWS,
                   [(report, 0x07), (PROMPT, 0x07), (remote_demo.TEXT.encode(), 0x07)], "final screen")
        check_nothing_left(r)
    return case


def lf_only_files(ctx: Context):
    """Settings, key names and the command file with their lines ending in
    LF alone: the settings choose the system timer and CTS (neither is the
    default), the key names name the command's keys, and the button types."""
    code = button_code(ctx)
    files = {name: data.replace(b"\r\n", b"\n")
             for name, data in remote_demo.files(code, "Time", "CTS").items()}
    check(all(b"\r" not in data for data in files.values()), "a CR left in the files")
    with remote.VirtualRemote(remote.PINS["CTS"]) as vr:
        presser = remote.Presser(vr, remote_demo.BUTTON, presses=1)
        r = dosrun.run(ctx.exe, "-d", files=files, keys=["DUMP"], helper_dir=ctx.helpers,
                       serial1=vr.serial1, companion=presser, state_before=True, timeout=40)
    ctx.results.append(r)
    check(presser.played == 1, "the button was never pressed")
    check_finished(r, 0)
    check_rows(r.screen, BANNER_ROWS,
               [(b"Using system timer timing.", 0x07), (PROMPT, 0x07), (remote_demo.TEXT.encode(), 0x07)],
               "final screen")
    check_nothing_left(r)


def check_log_entry(entry: str, code: str, version: str, mark: str):
    lines = entry.split("\r\n")
    sent = remote_demo.BUTTON.change_times()
    # After the separator: two lines per change but the last, the code line.
    check(len(lines) == 2 * len(sent), "a log entry of %d lines, want %d" % (len(lines), 2 * len(sent)))
    want = "Code= %s;  ShiftCoded=FALSE ; %s%s" % (code, mark, version)
    check(lines[-1] == want, "code line %r, want %r" % (lines[-1], want))
    # The change lines "T<TAB>L" are every other line; L is 1 while the pin
    # reads 0 (light).
    for i, t in enumerate(sent):
        fields = lines[2 * i].split("\t")
        check(len(fields) == 2, "change line %r" % lines[2 * i])
        check(abs(float(fields[0]) - t) < 0.05, "change %d logged at %s ms, sent at %d ms" % (i, fields[0], t))
        check(fields[1] == ("1" if i % 2 == 0 else "0"), "change %d logged with level %s" % (i, fields[1]))


def service_log(former: str = ""):
    return lambda ctx: check_service_log(ctx, former)


def check_service_log(ctx: Context, former: str):
    code = button_code(ctx, former)
    presses = 2
    files = remote_demo.files(code)
    del files[remote_demo.COMMAND_FILE]
    files["KOVRIN.INI"] = remote_demo.settings(service_mode=1, former=former)
    # The presses begin at the snapshot and end well within the three
    # seconds before "Q".
    with remote.VirtualRemote() as vr:
        presser = remote.Presser(vr, remote_demo.BUTTON, presses=presses, pause=0.5)
        r = ctx.run(args="-d", files=files, keys=["DUMP", ("WAIT", 54), "Q"],
                    serial1=vr.serial1, companion=presser, timeout=40)
    check(presser.played == presses, "%d of %d presses played" % (presser.played, presses))
    check_finished(r, 0)
    log = next((v for k, v in r.files.items() if k.upper() == "LOG.TXT"), None)
    check(log is not None, "no LOG.TXT written")
    text = log.decode("ascii")
    check(text.endswith("\r\n"), "the log does not end with a line end")
    entries = text[:-2].split(SEPARATOR + "\r\n")
    check(entries[0] == "" and len(entries) == presses + 1,
          "%d log entries, want %d" % (len(entries) - 1, presses))
    version = r.screen.line(2).split("version: ", 1)[1]
    for entry in entries[1:]:
        check_log_entry(entry.rstrip("\r\n"), code, version, "Former=Robust ; " if former else "")
    decoded = ctx.decode(text, (former or "standard").lower())
    check(decoded == [code] * presses, "the host decoder forms %r from the log" % decoded)


CASES = {
    "types_keys_pentium": types_keys("Auto", b"Using Pentium timing."),
    "types_keys_rtc": types_keys("RTC", b"Using RTC timing."),
    "types_keys_system_timer": types_keys("Time", b"Using system timer timing."),
    "types_keys_cts": types_keys("Auto", b"Using Pentium timing.", pin="CTS"),
    "service_log": service_log(),
    "lf_only_files": lf_only_files,
    # The robust former forms the same code from the same press on every
    # timing source.
    "robust_types_keys_pentium": types_keys("Auto", b"Using Pentium timing.", former="Robust"),
    "robust_types_keys_rtc": types_keys("RTC", b"Using RTC timing.", former="Robust"),
    "robust_types_keys_system_timer": types_keys("Time", b"Using system timer timing.", former="Robust"),
    "robust_service_log": service_log("Robust"),
}

if __name__ == "__main__":
    sys.exit(main(CASES))
