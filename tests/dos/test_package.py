#!/usr/bin/env python3
"""The DOS package KOVRIN.ZIP: what it holds, its manual's form, and the
packaged KOVRIN.EXE run in DOSBox from the unpacked files with its own key
names and example command file, typing the example's keys for the virtual
remote's button."""

import os
import sys
import zipfile
from typing import Dict

from dostest import DEFAULT_INI, Context, check, check_finished, check_rows, main
import remote
import remote_demo

ZIP = None  # set from --zip
CONTENTS = ["EXAMPLE.CMD", "KOVRIN.EXE", "KOVRIN.KEY", "Readme.txt"]
BANNER_ROWS = 4


def unpacked() -> Dict[str, bytes]:
    check(ZIP is not None and os.path.isfile(ZIP), "the package %s is not built" % ZIP)
    with zipfile.ZipFile(ZIP) as z:
        check(z.testzip() is None, "a damaged member in the package")
        return {name: z.read(name) for name in z.namelist()}


def contents(ctx: Context):
    files = unpacked()
    check(sorted(files) == CONTENTS, "the package holds %s, want %s" % (sorted(files), CONTENTS))
    with open(ctx.exe, "rb") as f:
        check(files["KOVRIN.EXE"] == f.read(), "the packaged KOVRIN.EXE is not the one built")


def readme_form(ctx: Context):
    """Plain text that DOS shows as written: lines ending in CR LF, at most
    79 columns, and only characters with a glyph in code page 437 (no
    control characters, so no TAB either)."""
    text = unpacked()["Readme.txt"]
    check(text.endswith(b"\r\n"), "the manual does not end with a line end")
    lines = text[:-2].split(b"\r\n")
    for number, line in enumerate(lines, 1):
        check(b"\r" not in line and b"\n" not in line, "line %d: a CR or LF that is no CR LF" % number)
        check(len(line) <= 79, "line %d has %d columns" % (number, len(line)))
        bad = [b for b in line if b < 0x20 or b == 0x7F]
        check(not bad, "line %d: control characters %r" % (number, bytes(bad)))
        line.decode("cp437")
    check(len(lines) > 100, "a manual of %d lines" % len(lines))


def example_types(ctx: Context):
    files = unpacked()
    del files["Readme.txt"]
    files["KOVRIN.INI"] = DEFAULT_INI
    code = remote_demo.button_code(ctx.decoder)
    check(b"Code=%s\r\n" % code.encode() in files["EXAMPLE.CMD"],
          "the example is not for the virtual remote's button %s" % code)
    # The packaged KOVRIN.EXE takes the place of the one the run copies.
    with remote.VirtualRemote() as vr:
        presser = remote.Presser(vr, remote_demo.BUTTON, presses=1)
        r = ctx.run(args="-d", files=files,
                    keys=["DUMP", ("WAIT", 36), "Q"], serial1=vr.serial1, companion=presser, timeout=40)
    check(presser.played == 1, "the button was never pressed")
    check_finished(r, 0)
    # The echo of D, I, R and Enter (back to the line's start), then the Q
    # that ends the run over the D.
    check_rows(r.screen, BANNER_ROWS,
               [(b"Using Pentium timing.", 0x07), (b'Press big "Q" to quit', 0x07), (b"QIR", 0x07)],
               "final screen")
    index = next((v for k, v in r.files.items() if k.upper() == "KOVRIN.LST"), b"")
    check(b"\r\n%s\t%s:\\EXAMPLE.CMD\t" % (code.encode(), ctx.drive.encode()) in index,
          "the index %r does not list the example" % index)


CASES = {
    "contents": contents,
    "readme_form": readme_form,
    "example_types": example_types,
}

if __name__ == "__main__":
    if "--zip" in sys.argv:
        at = sys.argv.index("--zip")
        ZIP = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    sys.exit(main(CASES))
