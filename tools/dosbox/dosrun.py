#!/usr/bin/env python3
"""Run a DOS program in a headless DOSBox and collect what it left behind.

Each run gets a fresh temporary directory, mounted as C:. A generated RUN.BAT
optionally loads KEYFEED.COM with a key script, clears the screen, records the
machine state (interrupt vectors, BIOS data area, free memory) before the
program, runs one or more command lines, and after each records the exit code
(EXITn.TXT), the text screen (SCREENn.BIN) and the machine state (STATEn.BIN).

Use as a module (run()) or from the command line (see main()).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Tuple, Union

HERE = os.path.dirname(os.path.abspath(__file__))

ROWS = 25
COLS = 80
SCREEN_BYTES = ROWS * COLS * 2

# Names the harness itself puts into C:\ (the program's files are the rest;
# QEMUCTL.COM is the FreeDOS runner's).
HARNESS_FILES = {"RUN.BAT", "EXITC.BAT", "SCRDUMP.COM", "KEYFEED.COM", "KEYS.TXT",
                 "QEMUCTL.COM"}


class Screen:
    """One 80x25 text page: characters, attributes and the cursor."""

    def __init__(self, raw: bytes):
        if len(raw) < SCREEN_BYTES:
            raise ValueError("screen dump too short: %d bytes" % len(raw))
        self.raw = raw
        self.chars = raw[0:SCREEN_BYTES:2]
        self.attrs = raw[1:SCREEN_BYTES:2]
        tail = raw[SCREEN_BYTES:SCREEN_BYTES + 4]
        tail = tail + bytes(4 - len(tail))
        self.cursor = (tail[0], tail[1])  # (column, row)
        self.video_mode = tail[2]
        self.rows = tail[3] + 1 if tail[3] else ROWS

    def row_chars(self, row: int) -> bytes:
        return self.chars[row * COLS:(row + 1) * COLS]

    def row_attrs(self, row: int) -> bytes:
        return self.attrs[row * COLS:(row + 1) * COLS]

    def line(self, row: int) -> str:
        """Row text in code page 437, trailing blanks removed."""
        return self.row_chars(row).decode("cp437").rstrip(" ")

    def lines(self) -> List[str]:
        return [self.line(r) for r in range(ROWS)]

    def cell(self, col: int, row: int) -> Tuple[int, int]:
        i = row * COLS + col
        return self.chars[i], self.attrs[i]

    def text(self) -> str:
        return "\n".join(self.lines())

    def dump(self) -> str:
        """Readable picture: each row, then its attributes where not blank."""
        out = []
        for r in range(ROWS):
            ch = self.row_chars(r)
            at = self.row_attrs(r)
            attrs = " ".join("%02X" % a for a in sorted(set(at)))
            out.append("%2d |%s| %s" % (r, ch.decode("cp437"), attrs))
        out.append("cursor col %d row %d, mode %02Xh" %
                   (self.cursor[0], self.cursor[1], self.video_mode))
        return "\n".join(out)


@dataclass
class MemoryBlock:
    """One memory control block: the block's data starts at segment + 1."""
    segment: int
    last: bool           # 'Z'
    owner: int           # PSP of the owner, 0 when free, 8 for DOS itself
    paragraphs: int
    name: str


class MachineState:
    """Interrupt vector table, BIOS data area, largest free DOS block and the
    memory control block chain."""

    def __init__(self, raw: bytes):
        if len(raw) < 0x500:
            raise ValueError("state dump too short: %d bytes" % len(raw))
        self.raw = raw
        self.ivt = raw[0:0x400]
        self.bda = raw[0x400:0x500]
        self.free_paragraphs = int.from_bytes(raw[0x500:0x502], "little") \
            if len(raw) >= 0x502 else None
        self.memory_blocks: List[MemoryBlock] = []
        for at in range(0x502, len(raw) - 17, 18):
            segment = int.from_bytes(raw[at:at + 2], "little")
            mcb = raw[at + 2:at + 18]
            name = mcb[8:16].split(b"\0")[0].decode("latin-1")
            self.memory_blocks.append(MemoryBlock(
                segment, mcb[0] == ord("Z"), int.from_bytes(mcb[1:3], "little"),
                int.from_bytes(mcb[3:5], "little"), name))

    def blocks_of(self, psp: int) -> List[MemoryBlock]:
        """The blocks a program owns (its PSP's block, its environment)."""
        return [b for b in self.memory_blocks if b.owner == psp]

    def blocks_named(self, name: str) -> List[MemoryBlock]:
        """Blocks whose owner's program block carries `name` (DOS names a
        program's blocks after the program in the owner's header)."""
        owners = {b.owner for b in self.memory_blocks
                  if b.owner == b.segment + 1 and b.name.upper() == name.upper()}
        return [b for b in self.memory_blocks if b.owner in owners]

    def vector(self, n: int) -> Tuple[int, int]:
        """(segment, offset) of interrupt n."""
        off = int.from_bytes(self.ivt[n * 4:n * 4 + 2], "little")
        seg = int.from_bytes(self.ivt[n * 4 + 2:n * 4 + 4], "little")
        return seg, off

    def changed_vectors(self, other: "MachineState") -> List[int]:
        return [n for n in range(256) if self.vector(n) != other.vector(n)]


@dataclass
class RunResult:
    timed_out: bool
    stopped: bool                            # ended by stop_after_snapshot
    elapsed: float
    exit_codes: List[Optional[int]]          # per command line
    screens: List[Optional[Screen]]          # per command line
    states: List[Optional[MachineState]]     # per command line
    state_before: Optional[MachineState]     # before the first command
    snapshots: List[Screen]                  # KEYFEED DUMP items, in order
    files: Dict[str, bytes]                  # C:\ after the run (relative paths)
    workdir: Optional[str] = None            # kept only with keep=True
    dosbox_output: str = ""
    # (seconds since the start, byte) of I/O port reads made while the
    # program ran (the FreeDOS runner's WATCH items).
    port_reads: List[Tuple[float, int]] = field(default_factory=list)

    @property
    def exit_code(self) -> Optional[int]:
        return self.exit_codes[-1] if self.exit_codes else None

    @property
    def screen(self) -> Optional[Screen]:
        return self.screens[-1] if self.screens else None

    @property
    def state_after(self) -> Optional[MachineState]:
        return self.states[-1] if self.states else None

    @property
    def finished(self) -> bool:
        """All command lines ran to their end."""
        return not self.timed_out and not self.stopped and all(c is not None for c in self.exit_codes)

    def program_files(self) -> Dict[str, bytes]:
        """Files in C:\\ that the harness did not put or make there."""
        def ours(name):
            base = name.upper()
            return (base in HARNESS_FILES or
                    (base.startswith(("EXIT", "SCREEN", "STATE", "SCR")) and
                     base.endswith((".TXT", ".BIN"))))
        return {k: v for k, v in self.files.items() if not ours(k)}


KeyItem = Union[int, str, Tuple[str, int]]

# Key words (scan code << 8 | character) for the keys tests need most.
_SCAN_LETTERS = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm"
_SCAN_DIGITS = "1234567890"


def key(ch: str) -> int:
    """Key word for a printable character or a named key (Enter, Esc, F1..F10,
    Space, Backspace, Tab, Up, Down, Left, Right)."""
    named = {"enter": 0x1C0D, "esc": 0x011B, "space": 0x3920,
             "backspace": 0x0E08, "tab": 0x0F09, "up": 0x4800,
             "down": 0x5000, "left": 0x4B00, "right": 0x4D00}
    low = ch.lower()
    if low in named:
        return named[low]
    if len(ch) > 1 and low[0] == "f" and low[1:].isdigit():
        n = int(low[1:])
        if 1 <= n <= 10:
            return (0x3A + n) << 8
    if len(ch) == 1:
        if low in _SCAN_LETTERS and low.isalpha():
            return ((0x10 + _SCAN_LETTERS.index(low)) << 8) | ord(ch)
        if ch in _SCAN_DIGITS:
            return ((0x02 + _SCAN_DIGITS.index(ch)) << 8) | ord(ch)
        if ch == " ":
            return 0x3920
        return ord(ch)
    raise ValueError("unknown key %r" % ch)


def key_script(items: Sequence[KeyItem]) -> str:
    """KEYFEED script text. Items: an int key word, 'DUMP', ('WAIT', ticks),
    or a one-character / named key string (see key())."""
    lines = []
    for it in items:
        if isinstance(it, int):
            lines.append("%04X" % it)
        elif isinstance(it, tuple):
            if it[0].upper() != "WAIT":
                raise ValueError("bad key item %r" % (it,))
            lines.append("WAIT %d" % it[1])
        elif it.upper() == "DUMP":
            lines.append("DUMP")
        else:
            lines.append("%04X" % key(it))
    return "\r\n".join(lines) + "\r\n"


def default_helper_dir() -> str:
    env = os.environ.get("KOVRIN_DOS_HELPERS")
    if env:
        return env
    return HERE


def _exit_chain() -> str:
    # The shell has no arithmetic: test errorlevels from the top down.
    out = ["@echo off"]
    for n in range(255, 0, -1):
        out.append("if errorlevel %d goto x%d" % (n, n))
    out.append("echo 0 >EXIT%1.TXT")
    out.append("goto end")
    for n in range(255, 0, -1):
        out.append(":x%d" % n)
        out.append("echo %d >EXIT%%1.TXT" % n)
        out.append("goto end")
    out.append(":end")
    return "\r\n".join(out) + "\r\n"


def _conf(cdir: str, cputype: str, cycles: str, serial1: str, memsize: int, ems: bool = True) -> str:
    return "\n".join([
        "[sdl]", "fullscreen=false", "output=surface", "waitonerror=false",
        "usescancodes=false", "priority=normal,normal",
        "[dosbox]", "machine=svga_s3", "memsize=%d" % memsize, "captures=capture",
        "[render]", "frameskip=0", "scaler=none",
        "[cpu]", "core=normal", "cputype=%s" % cputype, "cycles=%s" % cycles,
        "[mixer]", "nosound=true",
        "[midi]", "mpu401=none", "mididevice=none",
        "[sblaster]", "sbtype=none",
        "[gus]", "gus=false",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[joystick]", "joysticktype=none",
        "[serial]", "serial1=%s" % serial1, "serial2=dummy",
        "serial3=disabled", "serial4=disabled",
        "[dos]", "xms=true", "ems=%s" % ("true" if ems else "false"), "umb=true", "keyboardlayout=none",
        "[ipx]", "ipx=false",
        "[autoexec]", "@echo off", "mount c %s >nul" % cdir, "c:", "call RUN.BAT", "exit",
        ""])


def prepare_drive(cdir: str, program: Optional[str], args: str,
                  commands: Optional[Sequence[str]],
                  files: Union[None, Sequence[str], Dict[str, Union[str, bytes]]],
                  helper_dir: str, helpers: Sequence[str], bat: List[str],
                  screen_attr: int, state_before: bool, last_line: str,
                  before_command=lambda i: []) -> List[str]:
    """Fill the host directory cdir with what the DOS drive of a run holds:
    the program, the files, the DOS helpers and RUN.BAT (the lines in bat
    first, then the screen clear, the state before, each command line with
    before_command(i)'s lines ahead of it and its exit code, screen and
    state after it, and last_line). Returns the command lines."""
    if program is not None:
        prog_name = os.path.basename(program).upper()
        shutil.copyfile(program, os.path.join(cdir, prog_name))
    else:
        prog_name = None
    if commands is None:
        if prog_name is None:
            raise ValueError("need program or commands")
        commands = [(prog_name + " " + args).rstrip()]
    if isinstance(files, dict):
        items = files.items()
    else:
        items = [(os.path.basename(p).upper(), p) for p in (files or [])]
    for name, src in items:
        dst = os.path.join(cdir, *name.replace("\\", "/").split("/"))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if isinstance(src, bytes):
            with open(dst, "wb") as f:
                f.write(src)
        else:
            shutil.copyfile(src, dst)

    for helper in helpers:
        src = os.path.join(helper_dir, helper)
        if not os.path.exists(src):
            raise FileNotFoundError("DOS helper missing: %s" % src)
        shutil.copyfile(src, os.path.join(cdir, helper))

    bat = list(bat)
    bat.append("SCRDUMP.COM /C%02X" % screen_attr)
    if state_before:
        bat.append("SCRDUMP.COM - STATE0.BIN")
    for i, cmd in enumerate(commands, 1):
        bat += before_command(i)
        bat.append(cmd)
        bat.append("call EXITC.BAT %d" % i)
        bat.append("SCRDUMP.COM SCREEN%d.BIN STATE%d.BIN" % (i, i))
    bat.append(last_line)
    with open(os.path.join(cdir, "RUN.BAT"), "w", newline="") as f:
        f.write("\r\n".join(bat) + "\r\n")
    with open(os.path.join(cdir, "EXITC.BAT"), "w", newline="") as f:
        f.write(_exit_chain())
    return list(commands)


def collect_run(cdir: str, n_commands: int, **result) -> RunResult:
    """The RunResult of a run whose DOS drive now lies in cdir: exit codes,
    screens and states per command line, the state before, the snapshots
    SCR01.BIN, SCR02.BIN ... and every file. result: the remaining fields."""
    collected: Dict[str, bytes] = {}
    for root, _dirs, names in os.walk(cdir):
        for n in names:
            full = os.path.join(root, n)
            rel = os.path.relpath(full, cdir).replace(os.sep, "/")
            with open(full, "rb") as f:
                collected[rel] = f.read()

    def get(name):
        for k, v in collected.items():
            if k.upper() == name:
                return v
        return None

    exit_codes, screens, states = [], [], []
    for i in range(1, n_commands + 1):
        code = get("EXIT%d.TXT" % i)
        exit_codes.append(int(code.decode("ascii").strip()) if code else None)
        raw = get("SCREEN%d.BIN" % i)
        screens.append(Screen(raw) if raw else None)
        raw = get("STATE%d.BIN" % i)
        states.append(MachineState(raw) if raw else None)
    raw = get("STATE0.BIN")
    before = MachineState(raw) if raw else None
    snaps = []
    n = 1
    while True:
        raw = get("SCR%02d.BIN" % n)
        if raw is None:
            break
        snaps.append(Screen(raw))
        n += 1
    return RunResult(exit_codes=exit_codes, screens=screens, states=states,
                     state_before=before, snapshots=snaps, files=collected, **result)



def run(program: Optional[str] = None, args: str = "",
        commands: Optional[Sequence[str]] = None,
        files: Union[None, Sequence[str], Dict[str, Union[str, bytes]]] = None,
        keys: Optional[Sequence[KeyItem]] = None,
        state_before: bool = False,
        screen_attr: int = 0x07,
        timeout: float = 30.0,
        cputype: str = "pentium_slow", cycles: str = "fixed 20000",
        serial1: str = "dummy", memsize: int = 16, ems: bool = True,
        helper_dir: Optional[str] = None,
        stop_after_snapshot: Optional[int] = None, linger: float = 1.0,
        keep: bool = False,
        companion=None,
        display: Optional[str] = None,
        dosbox: str = "dosbox") -> RunResult:
    """Run program (a host path; copied to C:\\ under its own name, upper case)
    with the command-line arguments args, or the DOS command lines in commands
    (after copying program, if given). files: host paths to copy (under their
    names), or a dict of DOS relative path -> host path (str) or contents
    (bytes). keys: a KEYFEED script (see key_script()); None loads no feeder.
    screen_attr: the attribute the screen is cleared with before the program.
    On timeout DOSBox is killed; what it wrote so far is still collected.
    stop_after_snapshot=N: end the run linger seconds after KEYFEED has written
    snapshot N (for a program that is expected to wait for a key there).
    companion: an object whose start(cdir) is called with the C: directory
    once DOSBox has been started, and whose stop() once it has ended (the
    virtual remote's Presser, for instance).
    display: an X display (":N") to open DOSBox's window on, through SDL's
    x11 driver, so that keys sent there reach it (tools/dosbox/xkeys.py);
    None runs it without a window.
    ems=False: no expanded memory, so that the upper memory spans D000h-EFFFh
    (128 KB) instead of the 64 KB beside the EMS page frame."""
    helper_dir = helper_dir or default_helper_dir()
    top = tempfile.mkdtemp(prefix="dosrun-")
    cdir = os.path.join(top, "c_drive")
    os.mkdir(cdir)
    os.mkdir(os.path.join(top, "home"))
    try:
        commands = _stage_drive(cdir, program, args, commands, files, keys, helper_dir,
                                screen_attr, state_before)
        conf = os.path.join(top, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(_conf(cdir, cputype, cycles, serial1, memsize, ems))
        snap_path = (os.path.join(cdir, "SCR%02d.BIN" % stop_after_snapshot)
                     if stop_after_snapshot else None)
        outcome = _run_dosbox(dosbox, conf, top, cdir, timeout, snap_path, linger, companion, display)
        return collect_run(cdir, len(commands), workdir=top if keep else None, **outcome)
    finally:
        if not keep:
            shutil.rmtree(top, ignore_errors=True)


def _stage_drive(cdir: str, program: Optional[str], args: str,
                 commands: Optional[Sequence[str]],
                 files: Union[None, Sequence[str], Dict[str, Union[str, bytes]]],
                 keys: Optional[Sequence[KeyItem]], helper_dir: str,
                 screen_attr: int, state_before: bool) -> List[str]:
    """The DOS drive of a DOSBox run: prepare_drive's, with the KEYFEED
    script loaded first when there are keys. Returns the command lines."""
    bat = ["@echo off"]
    if keys is not None:
        with open(os.path.join(cdir, "KEYS.TXT"), "w", newline="") as f:
            f.write(key_script(keys))
        bat.append("KEYFEED.COM KEYS.TXT")
    return prepare_drive(cdir, program, args, commands, files, helper_dir,
                         ("SCRDUMP.COM", "KEYFEED.COM"), bat, screen_attr,
                         state_before, last_line="exit")


def _run_dosbox(dosbox: str, conf: str, top: str, cdir: str, timeout: float,
                snap_path: Optional[str], linger: float, companion,
                display: Optional[str]) -> Dict:
    """Runs DOSBox with the configuration conf, headless or on the X display
    `display`, until it exits, the timeout passes (then it is killed), or
    linger seconds after snap_path holds a whole snapshot. Gives the
    RunResult fields of the run itself."""
    env = dict(os.environ)
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=os.path.join(top, "home"))
    if display is not None:
        env.update(SDL_VIDEODRIVER="x11", DISPLAY=display)
    log_path = os.path.join(top, "dosbox.log")
    start = time.monotonic()
    timed_out = stopped = False
    with open(log_path, "wb") as log:
        proc = subprocess.Popen([dosbox, "-conf", conf, "-noconsole"],
                                cwd=top, env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        if companion is not None:
            companion.start(cdir)
        try:
            stop_at = None
            while proc.poll() is None:
                now = time.monotonic()
                if now - start > timeout:
                    timed_out = True
                    break
                if stop_at is None and snap_path and \
                        os.path.exists(snap_path) and \
                        os.path.getsize(snap_path) >= SCREEN_BYTES + 4:
                    stop_at = now + linger
                if stop_at is not None and now >= stop_at:
                    stopped = True
                    break
                time.sleep(0.02)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            if companion is not None:
                companion.stop()
    with open(log_path, "rb") as log:
        out = log.read()
    return dict(timed_out=timed_out, stopped=stopped, elapsed=time.monotonic() - start,
                dosbox_output=out.decode("latin-1", "replace"))


def report(r: RunResult, expect_exit: Optional[int]) -> int:
    """Prints a run's snapshots, last screen and exit code, as the runners'
    command lines show them; the command line's exit status."""
    for i, s in enumerate(r.snapshots, 1):
        print("--- snapshot %d" % i)
        print(s.dump())
    if r.screen:
        print("--- screen after the run")
        print(r.screen.dump())
    print("exit code: %s%s; %.2f s" % (r.exit_code, " (TIMED OUT)" if r.timed_out else "",
                                       r.elapsed))
    if r.workdir:
        print("kept: %s" % r.workdir)
    if not r.finished:
        return 1
    if expect_exit is not None and r.exit_code != expect_exit:
        print("FAIL: exit code %s, want %d" % (r.exit_code, expect_exit))
        return 1
    return 0


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("program", help="DOS program on the host")
    p.add_argument("args", nargs="*", help="its command-line arguments")
    p.add_argument("--file", action="append", default=[],
                   help="extra host file to copy into C:\\ (repeatable)")
    p.add_argument("--keys", help="KEYFEED script file (host)")
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--cputype", default="pentium_slow")
    p.add_argument("--cycles", default="fixed 20000")
    p.add_argument("--serial1", default="dummy")
    p.add_argument("--attr", type=lambda s: int(s, 16), default=0x07,
                   help="screen attribute before the program (hex)")
    p.add_argument("--helpers", help="directory with SCRDUMP.COM and KEYFEED.COM")
    p.add_argument("--keep", action="store_true", help="keep the temp directory")
    p.add_argument("--expect-exit", type=int,
                   help="fail unless the program ends with this exit code")
    a = p.parse_args(argv)
    keys = None
    if a.keys:
        keys = []
        with open(a.keys) as f:
            for ln in f:
                ln = ln.strip()
                if not ln or ln[0] in "#;":
                    continue
                w = ln.split()
                if w[0].upper() == "WAIT":
                    keys.append(("WAIT", int(w[1])))
                elif w[0].upper() == "DUMP":
                    keys.append("DUMP")
                else:
                    keys.append(int(w[0], 16))
    r = run(a.program, " ".join(a.args), files=a.file, keys=keys,
            timeout=a.timeout, cputype=a.cputype, cycles=a.cycles,
            serial1=a.serial1, screen_attr=a.attr, helper_dir=a.helpers,
            keep=a.keep)
    return report(r, a.expect_exit)


if __name__ == "__main__":
    sys.exit(main())
