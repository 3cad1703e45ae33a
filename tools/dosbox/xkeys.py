#!/usr/bin/env python3
"""Real keystrokes for DOSBox: an X server of its own (Xvfb) for one run,
DOSBox's window on it through SDL's x11 driver, and keys sent with xdotool,
which reach the emulated keyboard controller as make and break codes and
raise IRQ 1, as a user's typing does.

A KeyboardUser is a companion for dosrun.run(display=..., companion=...):
once a file appears in C: it focuses DOSBox's window and works through a
script of steps: keys (xdotool names: "h", "Return", "ctrl+KP_Add"),
presses of a virtual remote's buttons, pauses. Every X server picks a free
display number itself, so runs in parallel keep apart.
"""

import os
import shutil
import signal
import subprocess
import time
from typing import List, Optional, Sequence, Tuple, Union

import remote

# A step: ("keys", "h i"), ("button", PulseDistanceButton), ("pause", seconds).
Step = Tuple[str, Union[str, float, remote.PulseDistanceButton]]

KEY_GAP_MS = 150  # between the keys of one step


def available() -> Optional[str]:
    """None when Xvfb and xdotool are installed, else what is missing."""
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    return ", ".join(missing) or None


class XServer:
    """An Xvfb on a display it chooses itself, for the lifetime of the
    object (a context manager). Servers started at the same moment can race
    for one display number, and the loser's number may not answer: each
    start is tried until the display takes a client. The server never
    resets when its last client goes (an X server does by default, and
    refuses connections meanwhile), so DOSBox may connect at any moment."""

    def __init__(self, timeout: float = 10.0, attempts: int = 5):
        for _ in range(attempts):
            self._start(timeout)
            if self._answers(timeout):
                return
            self.close()
        raise RuntimeError("no Xvfb display took a client")

    def _start(self, timeout: float):
        read_end, write_end = os.pipe()
        self._proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def _answers(self, timeout: float) -> bool:
        if self.display == ":" or self._proc.poll() is not None:
            return False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env(),
                                   capture_output=True, timeout=10)
            if probe.returncode == 0:
                return True
            if self._proc.poll() is not None:
                return False
            time.sleep(0.1)
        return False

    def env(self) -> dict:
        return dict(os.environ, DISPLAY=self.display)

    def close(self):
        if self._proc.poll() is None:
            os.killpg(self._proc.pid, signal.SIGTERM)
            try:
                self._proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self._proc.pid, signal.SIGKILL)
                self._proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class KeyboardUser(remote.Companion):
    """Types and presses buttons while a DOSBox runs: waits for the file
    `ready` in C:, focuses DOSBox's window, then works through `steps`.
    `done` tells whether every step was taken; `error` says why not."""

    def __init__(self, x: XServer, vr: remote.VirtualRemote, steps: Sequence[Step],
                 ready: str = "READY.TXT"):
        self.x, self.vr, self.steps, self.ready = x, vr, list(steps), ready
        self.done = False
        self.error: Optional[str] = None
        self.log: List[Tuple[float, str]] = []
        remote.Companion.__init__(self)

    def _xdotool(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run(["xdotool"] + list(args), env=self.x.env(), capture_output=True,
                              text=True, timeout=20)

    def _window(self) -> Optional[str]:
        while not self._stop.is_set():
            found = self._xdotool("search", "--name", "DOSBox").stdout.split()
            if found:
                return found[0]
            self._stop.wait(0.05)
        return None

    def _run(self, cdir: str):
        try:
            if not self.vr.connect(timeout=20, stop=self._stop):
                self.error = "no connection to DOSBox's serial link"
                return
            path = os.path.join(cdir, self.ready)
            while not os.path.exists(path):
                if self._stop.wait(0.02):
                    self.error = "%s never appeared" % self.ready
                    return
            window = self._window()
            if window is None or self._xdotool("windowfocus", "--sync", window).returncode != 0:
                self.error = "DOSBox's window could not be focused"
                return
            start = time.monotonic()
            for kind, what in self.steps:
                if self._stop.is_set():
                    self.error = "DOSBox ended before the step %s %s" % (kind, what)
                    return
                self.log.append((time.monotonic() - start, "%s %s" % (kind, what)))
                if kind == "keys":
                    r = self._xdotool("key", "--delay", str(KEY_GAP_MS), *str(what).split())
                    if r.returncode != 0:
                        self.error = "xdotool key %s: %s" % (what, r.stderr.strip())
                        return
                elif kind == "button":
                    self.vr.press(what)
                elif kind == "pause":
                    self._stop.wait(float(what))
                else:
                    raise ValueError("unknown step %r" % kind)
            self.done = True
        except Exception as e:  # reported by the test, which then fails
            self.error = "%s: %s" % (type(e).__name__, e)
