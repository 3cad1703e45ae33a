"""Small case runner for the DOS tests: one CTest case per table entry.

    script.py [--pc freedos] --list
    script.py [--pc freedos] --case NAME --exe PATH --helpers DIR [--decoder PATH]

The cases run in DOSBox (C:), or with --pc freedos on FreeDOS under QEMU
(A:, tools/freedos/fdrun.py): a script passes main() the cases that hold on
both PCs and those of FreeDOS alone.
"""

import argparse
import os
import subprocess
import sys
import traceback
from typing import Callable, Dict, List, Optional, Sequence, Tuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools", "dosbox"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools", "freedos"))
import dosrun  # noqa: E402
import fdrun  # noqa: E402

RULE = b"\xcd" * 78

DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist")

# The settings file a first start writes with the built-in defaults and the
# shipped key names.
DEFAULT_INI = (b"COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=DSR\r\n"
               b"StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
               b"TimingSource=Auto\r\nEnableActionSound=1\r\nServiceMode=0\r\n")


def program_files(ini: Optional[bytes] = DEFAULT_INI, key: bool = True) -> Dict[str, bytes]:
    """The files that lie beside KOVRIN.EXE: the shipped key names and a
    settings file (None: no settings file)."""
    files: Dict[str, bytes] = {}
    if key:
        with open(os.path.join(DIST, "KOVRIN.KEY"), "rb") as f:
            files["KOVRIN.KEY"] = f.read()
    if ini is not None:
        files["KOVRIN.INI"] = ini
    return files


# QEMU's nearest CPU model to each DOSBox CPU type the tests choose: QEMU has
# no 386, and its 486 lacks the time-stamp counter as the 386 does.
FREEDOS_CPU = {"pentium_slow": "pentium", "486_slow": "486", "386": "486"}


class Context:
    def __init__(self, exe: Optional[str], helpers: str, decoder: Optional[str] = None,
                 pc: str = "dosbox"):
        self.exe = exe
        self.helpers = helpers
        self.decoder = decoder
        self.pc = pc
        # The drive the program starts from.
        self.drive = "A" if pc == "freedos" else "C"
        self.results: List[dosrun.RunResult] = []

    def decode(self, text: str, former: str = "standard") -> List[str]:
        """The codes that the host decoder (kovrin-decode, the program's own
        code forming) gives for a recording: mode2 text or a service log."""
        check(self.decoder is not None and os.path.isfile(self.decoder),
              "the host decoder %s is not built" % self.decoder)
        out = subprocess.run([self.decoder, "--former", former], input=text.encode("latin-1"),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(out.returncode == 0, "kovrin-decode failed: %s" % out.stderr.decode(errors="replace"))
        return out.stdout.decode("ascii").split()

    def run(self, program: Optional[str] = None, **kw) -> dosrun.RunResult:
        kw.setdefault("helper_dir", self.helpers)
        if program is None:
            kw.setdefault("files", program_files())
        if self.pc == "freedos":
            kw["cpu"] = FREEDOS_CPU[kw.pop("cputype", "pentium_slow")]
            r = fdrun.run(program or self.exe, **kw)
        else:
            r = dosrun.run(program or self.exe, **kw)
        self.results.append(r)
        return r


def fail(msg: str):
    raise AssertionError(msg)


def check(cond, msg: str):
    if not cond:
        fail(msg)


def check_finished(r: dosrun.RunResult, exit_code: Optional[int] = None):
    check(not r.timed_out, "the run timed out after %.1f s" % r.elapsed)
    check(r.finished, "the run did not complete (exit codes %s)" % r.exit_codes)
    if exit_code is not None:
        check(r.exit_code == exit_code,
              "exit code %s, want %d" % (r.exit_code, exit_code))


Row = Tuple[bytes, Optional[int]]  # text, attribute of its cells (None: any)


def check_rows(screen: dosrun.Screen, first_row: int, rows: Sequence[Row],
               what: str = "screen"):
    """Rows from first_row on hold exactly these texts (rest of the row blank),
    each text cell in the given attribute."""
    for i, (text, attr) in enumerate(rows):
        r = first_row + i
        got = screen.row_chars(r)
        want = text.ljust(dosrun.COLS, b" ")
        if got != want:
            fail("%s row %d: %r, want %r" % (what, r, got.rstrip(b" "), text))
        if attr is not None:
            attrs = screen.row_attrs(r)[:len(text)]
            bad = [c for c, a in enumerate(attrs) if a != attr]
            if bad:
                fail("%s row %d: attribute %02Xh at column %d, want %02Xh "
                     "(row attributes %s)" %
                     (what, r, attrs[bad[0]], bad[0], attr,
                      " ".join("%02X" % a for a in attrs)))


def check_blank_from(screen: dosrun.Screen, first_row: int, what: str = "screen"):
    for r in range(first_row, dosrun.ROWS):
        if screen.row_chars(r).strip(b" "):
            fail("%s row %d should be empty: %r" % (what, r, screen.line(r)))


def check_nothing_left(r: dosrun.RunResult):
    """Interrupt vectors and free memory after the program as before it."""
    before, after = r.state_before, r.state_after
    changed = before.changed_vectors(after)
    check(not changed, "interrupt vectors changed: %s" %
          ", ".join("%02Xh %04X:%04X -> %04X:%04X" % ((n,) + before.vector(n) + after.vector(n))
                    for n in changed))
    check(before.free_paragraphs == after.free_paragraphs,
          "free memory %d paragraphs before, %d after" %
          (before.free_paragraphs, after.free_paragraphs))


def check_cursor(screen: dosrun.Screen, col: int, row: int, what: str = "screen"):
    check(screen.cursor == (col, row), "%s cursor at column %d row %d, want "
          "column %d row %d" % (what, screen.cursor[0], screen.cursor[1], col, row))


def main(cases: Dict[str, Callable[[Context], None]], needs_exe: bool = True,
         freedos: Optional[Dict[str, Callable[[Context], None]]] = None):
    """cases: the DOSBox cases; freedos: the FreeDOS cases."""
    p = argparse.ArgumentParser()
    p.add_argument("--pc", choices=("dosbox", "freedos"), default="dosbox")
    p.add_argument("--list", action="store_true")
    p.add_argument("--case")
    p.add_argument("--exe")
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    p.add_argument("--decoder", help="the host's kovrin-decode")
    a = p.parse_args()
    if a.pc == "freedos":
        cases = freedos or {}
    if a.list:
        print(";".join(cases))
        return 0
    names = [a.case] if a.case else list(cases)
    for n in names:
        if n not in cases:
            print("unknown case %r" % n)
            return 2
    if needs_exe and (not a.exe or not os.path.isfile(a.exe)):
        print("FAIL: the DOS program %s is not built (build the DOS target first)"
              % a.exe)
        return 1
    for h in ("SCRDUMP.COM", "QEMUCTL.COM" if a.pc == "freedos" else "KEYFEED.COM"):
        if not os.path.isfile(os.path.join(a.helpers, h)):
            print("FAIL: DOS helper %s missing in %s" % (h, a.helpers))
            return 1
    passed = failed = 0
    for n in names:
        ctx = Context(a.exe, a.helpers, a.decoder, a.pc)
        try:
            cases[n](ctx)
            passed += 1
            print("ok   %s (%s)" % (n, ", ".join("%.2f s" % r.elapsed
                                                 for r in ctx.results)))
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (n, e))
            for i, r in enumerate(ctx.results, 1):
                print("--- run %d: exit codes %s, %s%.2f s" %
                      (i, r.exit_codes, "timed out, " if r.timed_out else "",
                       r.elapsed))
                for k, s in enumerate(r.snapshots, 1):
                    print("snapshot %d:" % k)
                    print(s.dump())
                if r.screen:
                    print("screen after the run:")
                    print(r.screen.dump())
        except Exception:
            failed += 1
            print("ERROR %s" % n)
            traceback.print_exc(file=sys.stdout)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1
