#!/usr/bin/env python3
"""Run a DOS program on FreeDOS under a headless QEMU and collect what it left
behind: the second test PC beside DOSBox, with a real DOS kernel.

Each run boots a private copy of the FreeDOS boot floppy. The DOS drive is
filled as for the DOSBox runner (dosrun.prepare_drive: the program, its
files, SCRDUMP.COM and RUN.BAT with the exit code, screen and machine state
after each command line) and copied onto the floppy's root; AUTOEXEC.BAT
calls RUN.BAT. Before each command line QEMUCTL.COM records the step in the
BIOS data area, and the last line ends QEMU through its debug exit port.
Keys are real make and break codes sent through QEMU's monitor (IRQ 1); a
key script has the DOSBox runner's items (key words or names, "DUMP",
("WAIT", ticks)), and DUMP snapshots are read from video memory through the
monitor. The files come back from the floppy, and the result is the DOSBox
runner's RunResult.

Use as a module (run()) or from the command line (see main()).
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional, Sequence, Union

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosrun  # noqa: E402

IMAGE_NAME = os.path.join("freedos", "FREEDOS.IMG")

# Where QEMUCTL.COM records the batch's step: "KT", then the step.
STEP_ADDRESS = 0x4F0
STEP_MAGIC = b"KT"

# A snapshot is taken, and the first key sent, once the machine waits: the
# BIOS keyboard buffer is empty and screen and cursor have not changed for
# SETTLE_SECONDS. Each further key follows once the buffer is empty again
# (the program has taken the key before; as on a PC, keys typed ahead would
# wait in the buffer) and the previous key's release is through.
SETTLE_SECONDS = 0.3
POLL_SECONDS = 0.05
HOLD_MS = 30
RELEASE_SECONDS = 0.08
TICKS_PER_SECOND = 18.2065

_SCAN_NAMES = {0x01: "esc", 0x0E: "backspace", 0x0F: "tab", 0x1C: "ret", 0x39: "spc",
               0x48: "up", 0x50: "down", 0x4B: "left", 0x4D: "right",
               0x47: "home", 0x4F: "end", 0x49: "pgup", 0x51: "pgdn",
               0x52: "insert", 0x53: "delete", 0x0C: "minus", 0x0D: "equal",
               0x1A: "bracket_left", 0x1B: "bracket_right", 0x27: "semicolon",
               0x28: "apostrophe", 0x29: "grave_accent", 0x2B: "backslash",
               0x33: "comma", 0x34: "dot", 0x35: "slash", 0x57: "f11", 0x58: "f12",
               0x37: "kp_multiply", 0x4A: "kp_subtract", 0x4E: "kp_add"}
_SHIFTED = {'!': "1", '@': "2", '#': "3", '$': "4", '%': "5", '^': "6", '&': "7",
            '*': "8", '(': "9", ')': "0", '_': "minus", '+': "equal", '{': "bracket_left",
            '}': "bracket_right", ':': "semicolon", '"': "apostrophe", '~': "grave_accent",
            '|': "backslash", '<': "comma", '>': "dot", '?': "slash"}
# Keys the rules below do not find: the grey twins, NUL as Ctrl+2, and Ctrl
# with the grey + and -.
_SPECIAL = {0xE00D: "kp_enter", 0xE02F: "kp_divide", 0x0300: "ctrl-2",
            0x9000: "ctrl-kp_add", 0x8E00: "ctrl-kp_subtract"}


def sendkey_name(word: int) -> str:
    """QEMU's name for the key whose BIOS key word (scan code << 8 | character)
    is word, with "shift-" or "ctrl-" where the character needs it."""
    if word in _SPECIAL:
        return _SPECIAL[word]
    scan, char = word >> 8, word & 0xFF
    ch = chr(char) if 0x20 < char < 0x7F else ""
    if ch in _SHIFTED:
        return "shift-" + _SHIFTED[ch]
    if ch.isalpha():
        return ("shift-" if ch.isupper() else "") + ch.lower()
    if ch.isdigit():
        return ch
    if 0x3B <= scan <= 0x44:
        return "f%d" % (scan - 0x3A)
    if scan in _SCAN_NAMES:
        return _SCAN_NAMES[scan]
    if 1 <= char <= 26 and scan:
        # A control character typed as Ctrl and its letter.
        return "ctrl-" + chr(ord("a") + char - 1)
    raise ValueError("no QEMU key for key word %04Xh" % word)


def find_image() -> str:
    """The shared FreeDOS floppy: KOVRIN_FREEDOS_IMAGE, else shared/ in the
    nearest directory above this checkout that has one."""
    env = os.environ.get("KOVRIN_FREEDOS_IMAGE")
    if env:
        return env
    d = os.path.abspath(os.path.join(HERE, "..", ".."))
    while True:
        parent = os.path.dirname(d)
        cand = os.path.join(parent, "shared", IMAGE_NAME)
        if os.path.isfile(cand):
            return cand
        if parent == d:
            raise FileNotFoundError("FreeDOS image shared/%s not found above %s "
                                    "(set KOVRIN_FREEDOS_IMAGE)" % (IMAGE_NAME, HERE))
        d = parent


class Monitor:
    """QEMU's human monitor on a Unix socket: one command at a time, each
    answered once the prompt is back."""

    PROMPT = b"(qemu) "

    def __init__(self, path: str, proc: subprocess.Popen, deadline: float):
        self.sock = None
        while self.sock is None:
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                self.sock = s
            except OSError:
                s.close()
                if proc.poll() is not None or time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.sock.settimeout(10)
        self._read_prompt()

    def _read_prompt(self) -> bytes:
        data = b""
        while not data.endswith(self.PROMPT):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("QEMU's monitor closed")
            data += chunk
        return data

    def command(self, line: str) -> bytes:
        self.sock.sendall(line.encode("ascii") + b"\n")
        return self._read_prompt()

    def close(self):
        self.sock.close()


class Machine:
    """The running QEMU seen through its monitor."""

    def __init__(self, monitor: Monitor, scratch: str):
        self.monitor = monitor
        self.scratch = scratch

    def memory(self, address: int, size: int) -> bytes:
        self.monitor.command('pmemsave %d %d "%s"' % (address, size, self.scratch))
        with open(self.scratch, "rb") as f:
            return f.read()

    def port(self, address: int) -> int:
        """A byte read from an I/O port (as the CPU would read it)."""
        out = self.monitor.command("i /b 0x%x" % address).decode("latin-1")
        m = re.search(r"\] = 0x([0-9a-fA-F]+)", out)
        if not m:
            raise OSError("no port value in %r" % out)
        return int(m.group(1), 16)

    def step(self) -> int:
        raw = self.memory(STEP_ADDRESS, 3)
        return raw[2] if raw[:2] == STEP_MAGIC else -1

    def screen_dump(self) -> bytes:
        """The active text page and the four bytes SCRDUMP.COM adds to it."""
        bda = self.memory(0x400, 0x100)
        page = bda[0x62]
        col, row = bda[0x50 + 2 * page], bda[0x51 + 2 * page]
        start = int.from_bytes(bda[0x4E:0x50], "little")
        text = self.memory(0xB8000 + start, dosrun.SCREEN_BYTES)
        return text + bytes([col, row, bda[0x49], bda[0x84]])

    def keys_pending(self) -> bool:
        bda = self.memory(0x41A, 4)
        return bda[0:2] != bda[2:4]

    def settle(self, deadline: float) -> bytes:
        """Wait until the machine waits (see SETTLE_SECONDS); its screen dump."""
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            dump = self.screen_dump()
            now = time.monotonic()
            if dump != last or self.keys_pending():
                last, since = dump, now
            elif now - since >= SETTLE_SECONDS:
                return dump
            time.sleep(POLL_SECONDS)
        raise TimeoutError

    def send(self, word: int, deadline: float):
        """Type the key once the one before has been taken."""
        while self.keys_pending():
            if time.monotonic() > deadline:
                raise TimeoutError
            time.sleep(POLL_SECONDS)
        self.monitor.command("sendkey %s %d" % (sendkey_name(word), HOLD_MS))
        time.sleep(RELEASE_SECONDS)


def _key_word(item) -> int:
    return item if isinstance(item, int) else dosrun.key(item)


def play_keys(machine: Machine, keys: Sequence, snap_dir: str,
              deadline: float, stop_after_snapshot: Optional[int],
              port_reads: List, start: float) -> bool:
    """Send the key script, from the moment the first command line runs and
    waits. Besides the DOSBox runner's items, ("AT", n) waits until command
    line n runs and waits, and ("WATCH", port, seconds) reads the I/O port
    every POLL_SECONDS for that long, into port_reads (with the time since
    start). Returns True when
    snapshot stop_after_snapshot has been taken."""
    def reach(step: int):
        while machine.step() < step:
            if time.monotonic() > deadline:
                raise TimeoutError
            time.sleep(POLL_SECONDS)
        machine.settle(deadline)

    reach(1)
    snaps = 0
    for it in keys:
        if isinstance(it, tuple):
            word = it[0].upper()
            if word == "WAIT":
                time.sleep(it[1] / TICKS_PER_SECOND)
            elif word == "AT":
                reach(it[1])
            elif word == "WATCH":
                until = time.monotonic() + it[2]
                while time.monotonic() < until:
                    port_reads.append((time.monotonic() - start, machine.port(it[1])))
                    time.sleep(POLL_SECONDS)
            else:
                raise ValueError("bad key item %r" % (it,))
        elif isinstance(it, str) and it.upper() == "DUMP":
            dump = machine.settle(deadline)
            snaps += 1
            with open(os.path.join(snap_dir, "SCR%02d.BIN" % snaps), "wb") as f:
                f.write(dump)
            if snaps == stop_after_snapshot:
                return True
        else:
            machine.send(_key_word(it), deadline)
    return False


def _mtools(*args: str):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def run(program: Optional[str] = None, args: str = "",
        commands: Optional[Sequence[str]] = None,
        files: Union[None, Sequence[str], Dict[str, Union[str, bytes]]] = None,
        keys: Optional[Sequence[dosrun.KeyItem]] = None,
        state_before: bool = False,
        screen_attr: int = 0x07,
        timeout: float = 60.0,
        cpu: str = "pentium", memsize: int = 16,
        helper_dir: Optional[str] = None,
        stop_after_snapshot: Optional[int] = None, linger: float = 1.0,
        keep: bool = False,
        image: Optional[str] = None,
        qemu: str = "qemu-system-i386") -> dosrun.RunResult:
    """As dosrun.run, on FreeDOS (drive A:, the floppy). cpu: QEMU's CPU
    model; memsize: megabytes. On timeout QEMU is killed; what the floppy
    holds by then is still collected."""
    helper_dir = helper_dir or dosrun.default_helper_dir()
    image = image or find_image()
    top = tempfile.mkdtemp(prefix="fdrun-")
    adir = os.path.join(top, "a_drive")
    os.mkdir(adir)
    try:
        commands = dosrun.prepare_drive(
            adir, program, args, commands, files, helper_dir,
            ("SCRDUMP.COM", "QEMUCTL.COM"), ["@echo off"], screen_attr, state_before,
            last_line="QEMUCTL.COM X", before_command=lambda i: ["QEMUCTL.COM %d" % i])
        with open(os.path.join(adir, "AUTOEXEC.BAT"), "w", newline="") as f:
            f.write("@echo off\r\ncall RUN.BAT\r\n")

        floppy = os.path.join(top, "FLOPPY.IMG")
        shutil.copyfile(image, floppy)
        os.chmod(floppy, 0o644)
        base_names = set(_floppy_names(floppy))
        _mtools("mcopy", "-s", "-o", "-i", floppy,
                *[os.path.join(adir, n) for n in os.listdir(adir)], "::/")
        shutil.rmtree(adir)

        sock_path = os.path.join(top, "monitor.sock")
        log_path = os.path.join(top, "qemu.log")
        start = time.monotonic()
        deadline = start + timeout
        timed_out = stopped = False
        port_reads: List = []
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(
                [qemu, "-m", str(memsize), "-cpu", cpu,
                 "-drive", "file=%s,format=raw,if=floppy" % floppy, "-boot", "a",
                 "-display", "none", "-no-reboot", "-serial", "null",
                 "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                 "-monitor", "unix:%s,server,nowait" % sock_path],
                cwd=top, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True)
            monitor = None
            try:
                monitor = Monitor(sock_path, proc, deadline)
                machine = Machine(monitor, os.path.join(top, "mem.bin"))
                if keys is not None:
                    stopped = play_keys(machine, keys, top, deadline, stop_after_snapshot,
                                        port_reads, start)
                    if stopped:
                        time.sleep(linger)
                while not stopped and proc.poll() is None:
                    if time.monotonic() > deadline:
                        raise TimeoutError
                    time.sleep(POLL_SECONDS)
            except TimeoutError:
                timed_out = True
            except (OSError, EOFError):
                # QEMU ended while it was being asked (the batch's end).
                if proc.poll() is None and time.monotonic() > deadline:
                    timed_out = True
            finally:
                if monitor is not None:
                    monitor.close()
                if proc.poll() is None:
                    os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        elapsed = time.monotonic() - start
        with open(log_path, "rb") as log:
            out = log.read()

        os.mkdir(adir)
        _mtools("mcopy", "-s", "-n", "-i", floppy, "::/*", adir)
        _remove_base_files(adir, base_names)
        for n in os.listdir(top):
            if n.startswith("SCR") and n.endswith(".BIN"):
                shutil.move(os.path.join(top, n), os.path.join(adir, n))
        return dosrun.collect_run(adir, len(commands), timed_out=timed_out,
                                  stopped=stopped, elapsed=elapsed, port_reads=port_reads,
                                  workdir=top if keep else None,
                                  dosbox_output=out.decode("latin-1", "replace"))
    finally:
        if not keep:
            shutil.rmtree(top, ignore_errors=True)


def _floppy_names(floppy: str) -> List[str]:
    """The paths of the files on a floppy image, upper case (on the shared
    image: the kernel, the shell, their settings, AUTOEXEC.BAT)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    out = subprocess.run(["mdir", "-/", "-b", "-i", floppy, "::/"], check=True, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return [ln.strip()[3:].upper() for ln in out.stdout.decode("latin-1").splitlines()
            if ln.strip().startswith("::/")]


def _remove_base_files(adir: str, base_names: Sequence[str]):
    """Take the image's own files out of the drive's copy in adir, and the
    directories that leaves empty."""
    base = set(base_names)
    for root, dirs, names in os.walk(adir, topdown=False):
        for n in names:
            full = os.path.join(root, n)
            if os.path.relpath(full, adir).replace(os.sep, "/").upper() in base:
                os.remove(full)
        if root != adir and not os.listdir(root):
            os.rmdir(root)


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("program", help="DOS program on the host")
    p.add_argument("args", nargs="*", help="its command-line arguments")
    p.add_argument("--file", action="append", default=[],
                   help="extra host file to copy into A:\\ (repeatable)")
    p.add_argument("--key", action="append", default=[],
                   help="a key (a dosrun.key() name, or a key word in four hex digits), DUMP or "
                        "WAIT:ticks, in order (repeatable)")
    p.add_argument("--timeout", type=float, default=60.0)
    p.add_argument("--cpu", default="pentium")
    p.add_argument("--attr", type=lambda s: int(s, 16), default=0x07,
                   help="screen attribute before the program (hex)")
    p.add_argument("--helpers", help="directory with SCRDUMP.COM and QEMUCTL.COM")
    p.add_argument("--keep", action="store_true", help="keep the temp directory")
    p.add_argument("--expect-exit", type=int,
                   help="fail unless the program ends with this exit code")
    a = p.parse_args(argv)
    keys = None
    if a.key:
        keys = []
        for k in a.key:
            if k.upper().startswith("WAIT:"):
                keys.append(("WAIT", int(k[5:])))
            elif len(k) == 4 and all(c in "0123456789abcdefABCDEF" for c in k):
                keys.append(int(k, 16))
            else:
                keys.append(k)
    r = run(a.program, " ".join(a.args), files=a.file, keys=keys, timeout=a.timeout,
            cpu=a.cpu, screen_attr=a.attr, helper_dir=a.helpers, keep=a.keep)
    return dosrun.report(r, a.expect_exit)


if __name__ == "__main__":
    sys.exit(main())
