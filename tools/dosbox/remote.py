#!/usr/bin/env python3
"""A virtual infrared remote for DOSBox: plays a button's burst on a
modem-status input (DSR or CTS) of the emulated COM1.

DOSBox started with serial1=nullmodem port:N listens on TCP port N. The host
sets the lines with the two bytes FF xx (bit 0 of xx is CTS, bit 1 DSR).
DOSBox polls the link once per emulated millisecond and takes one such
escape per poll. Sent as the host's clock says, changes would land on
DOSBox's millisecond ticks with errors of a millisecond or two, more on a
loaded machine, since DOSBox runs its emulated milliseconds in batches. So a
press goes out at once as a stream with one escape per millisecond of the
burst (a level held for 5 ms is its escape 5 times): the changes then come
exactly on the emulated milliseconds they are meant for, however late the
stream is read. The button's code is slow, every interval a whole number of
milliseconds, several of them, and below the limits of the receiving
program (7.5 ms for a bit interval, 12.8 ms for a gap inside a burst).

As a module: reserve a port with VirtualRemote(), start DOSBox with its
serial1 setting, and hand a Presser to dosrun.run(companion=...). From the
command line it presses a button of a DOSBox that is already running:

    remote.py --port 5555 --code 5AC3 --presses 3
    remote.py --mode2 --code 5AC3      # the button's signal as LIRC mode2 text
"""

import argparse
import fcntl
import os
import random
import socket
import sys
import tempfile
import threading
import time
from typing import List, Optional, Tuple

CTS = 0x01
DSR = 0x02
PINS = {"DSR": DSR, "CTS": CTS}

# Ports below the kernel's ephemeral range (32768 and up on Linux), so no
# outgoing connection is ever given one of them; among themselves the runs
# of every checkout on this machine keep apart through a lock file per port.
PORT_RANGE = (20000, 32000)
LOCK_DIR = os.path.join(tempfile.gettempdir(), "kovrin-nullmodem-ports")

# A level: (light, milliseconds); light is the receiver seeing infrared,
# which pulls an active-low receiver's output, and so the pin, to 0.
Level = Tuple[bool, int]


class PulseDistanceButton:
    """A button whose burst carries `bits` bits, first bit first: each bit is
    a mark of `mark` ms followed by a space of `zero` or `one` ms, and a
    closing mark ends the burst. Times are whole milliseconds; with the
    default timing a burst of 16 bits lasts at most 114 ms."""

    def __init__(self, code: int, bits: int = 16, mark: int = 2,
                 zero: int = 2, one: int = 5):
        if not 0 <= code < (1 << bits):
            raise ValueError("code %X does not fit %d bits" % (code, bits))
        self.code, self.bits = code, bits
        self.mark, self.zero, self.one = mark, zero, one

    def levels(self) -> List[Level]:
        out: List[Level] = []
        for i in range(self.bits - 1, -1, -1):
            out.append((True, self.mark))
            out.append((False, self.one if (self.code >> i) & 1 else self.zero))
        out.append((True, self.mark))
        return out

    def change_times(self) -> List[int]:
        """Each change's time in milliseconds from the first: the entries a
        capture of the press should hold."""
        times = [0]
        for _light, ms in self.levels():
            times.append(times[-1] + ms)
        return times

    def mode2(self) -> str:
        """The burst as LIRC mode2 text (microseconds), as kovrin-decode
        reads it."""
        return "".join("%s %d\n" % ("pulse" if light else "space", round(ms * 1000))
                       for light, ms in self.levels())


def _port_free(port: int) -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


class PortLock:
    """The lock file of one port, held from creation to release(); the file
    goes when the lock does."""

    def __init__(self, port: int):
        self.path = os.path.join(LOCK_DIR, "%d.lock" % port)
        self._file = None

    def acquire(self) -> bool:
        f = open(self.path, "a")
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            # A holder that released meanwhile removed the file we locked.
            if os.fstat(f.fileno()).st_ino == os.stat(self.path).st_ino:
                self._file = f
                return True
        except OSError:
            pass
        f.close()
        return False

    def release(self):
        if self._file is not None:
            os.unlink(self.path)
            self._file.close()
            self._file = None


def reserve_port():
    """A TCP port that no other run of these tools uses until the returned
    lock is released, and that nothing listens on now."""
    os.makedirs(LOCK_DIR, exist_ok=True)
    ports = list(range(*PORT_RANGE))
    random.SystemRandom().shuffle(ports)
    for port in ports:
        lock = PortLock(port)
        if not lock.acquire():
            continue
        if _port_free(port):
            return port, lock
        lock.release()
    raise RuntimeError("no free TCP port in %d-%d" % PORT_RANGE)


class VirtualRemote:
    """The host end of DOSBox's null-modem link, driving one input pin.

    Without a port given it reserves one (see reserve_port) for its lifetime;
    pass `serial1` to DOSBox's configuration."""

    def __init__(self, pin: int = DSR, port: Optional[int] = None):
        self.pin = pin
        self._lock = None
        if port is None:
            port, self._lock = reserve_port()
        self.port = port
        self.serial1 = "nullmodem port:%d" % port
        self._conn: Optional[socket.socket] = None

    def connect(self, timeout: float, stop: Optional[threading.Event] = None) -> bool:
        """Connects to DOSBox (retrying while it starts) and sets the idle
        level: without that, the first change of the first press would be
        lost. False when no connection came about in time or on `stop`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not (stop and stop.is_set()):
            try:
                conn = socket.create_connection(("127.0.0.1", self.port), timeout=1)
            except OSError:
                time.sleep(0.05)
                continue
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self._conn = conn
            conn.sendall(self._escape(False))
            return True
        return False

    def _escape(self, light: bool) -> bytes:
        # The pin reads 0 while the receiver sees light.
        return bytes([0xFF, 0 if light else self.pin])

    def press(self, button: PulseDistanceButton):
        """Plays one burst, one escape per millisecond, and leaves the pin
        idle."""
        stream = b"".join(self._escape(light) * ms for light, ms in button.levels())
        self._conn.sendall(stream + self._escape(False))

    def close(self):
        """Ends the link; DOSBox then drops the lines, which the program
        sees as one more change."""
        if self._conn is not None:
            self._conn.close()
            self._conn = None
        if self._lock is not None:
            self._lock.release()
            self._lock = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Companion:
    """What dosrun.run(companion=...) starts with DOSBox's C: directory and
    stops when DOSBox has ended: a thread running `_run(cdir)` until `_stop`
    is set."""

    def __init__(self):
        self._stop = threading.Event()
        self._thread: Optional[threading.Thread] = None

    def start(self, cdir: str):
        self._thread = threading.Thread(target=self._run, args=(cdir,), daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join()

    def _run(self, cdir: str):
        raise NotImplementedError


class Presser(Companion):
    """Presses a button of a VirtualRemote while a DOSBox runs: a companion
    for dosrun.run(companion=...), which starts it with DOSBox's C: directory
    and stops it when DOSBox has ended.

    It connects, waits until the file `ready` appears in C: (a KEYFEED
    snapshot, say, written once the program waits for keys), then presses
    `presses` times (None: until stopped), `pause` seconds apart, and keeps
    the link until it is stopped."""

    def __init__(self, remote: VirtualRemote, button: PulseDistanceButton,
                 presses: Optional[int] = 1, pause: float = 0.5,
                 ready: str = "SCR01.BIN"):
        self.remote, self.button = remote, button
        self.presses, self.pause = presses, pause
        self.ready = ready
        self.played = 0
        Companion.__init__(self)

    def _run(self, cdir: str):
        if not self.remote.connect(timeout=20, stop=self._stop):
            return
        path = os.path.join(cdir, self.ready)
        while not os.path.exists(path):
            if self._stop.wait(0.02):
                return
        while self.presses is None or self.played < self.presses:
            try:
                self.remote.press(self.button)
            except OSError:
                return  # DOSBox has gone
            self.played += 1
            if self._stop.wait(self.pause):
                return


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--code", type=lambda s: int(s, 16), default=0x5AC3,
                   help="the button's code, hexadecimal (default 5AC3)")
    p.add_argument("--bits", type=int, default=16)
    p.add_argument("--mode2", action="store_true",
                   help="print the burst as LIRC mode2 text and end")
    p.add_argument("--port", type=int, help="DOSBox's nullmodem port")
    p.add_argument("--pin", choices=sorted(PINS), default="DSR")
    p.add_argument("--presses", type=int, default=1)
    p.add_argument("--pause", type=float, default=0.5, help="seconds before each press and after the last")
    a = p.parse_args(argv)
    button = PulseDistanceButton(a.code, a.bits)
    if a.mode2:
        sys.stdout.write(button.mode2())
        return 0
    if a.port is None:
        p.error("--port is needed to press the button")
    with VirtualRemote(PINS[a.pin], a.port) as remote:
        if not remote.connect(timeout=10):
            print("no DOSBox listens on port %d" % a.port)
            return 1
        for _ in range(a.presses):
            time.sleep(a.pause)
            remote.press(button)
        # Closing the link drops the lines, which reads as light on the pin:
        # not before the program has taken the burst as a whole.
        time.sleep(a.pause)
    return 0


if __name__ == "__main__":
    sys.exit(main())
