#!/usr/bin/env python3
"""kovrin-picture on two presses as mode2 text and as a service log: the
page names both codes, and a real renderer (rsvg-convert) draws it into a
PNG of the page's size that is not blank. Malformed input is refused."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import remote  # noqa: E402

PRESSES = [0x5AC3, 0x5AC7]


def fail(message: str):
    print("FAIL: " + message)
    sys.exit(1)


def mode2() -> str:
    return "space 100000\n".join(remote.PulseDistanceButton(code).mode2() for code in PRESSES)


def service_log() -> str:
    """The presses as KOVRIN.EXE logs them: two lines per change, times in
    milliseconds from the first change; L is 1 while the light is on."""
    lines = []
    for code in PRESSES:
        times = remote.PulseDistanceButton(code).change_times()
        lines.append(";" + "-" * 40)
        for i, t in enumerate(times):
            level = 1 if i % 2 == 0 else 0
            lines.append("%10.3f\t%d" % (t, level))
            if i + 1 < len(times):
                lines.append("%10.3f\t%d\t%10.3f" % (times[i + 1], level, times[i + 1] - t))
        lines.append("Code= %X;  ShiftCoded=FALSE ; KOVrin version 0.13" % code)
    return "\r\n".join(lines) + "\r\n"


def png_pixels(data: bytes):
    """Width, height, bytes per pixel and rows of an 8-bit RGB or RGBA PNG,
    as rsvg-convert writes it."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG")
    at, idat, width, height, bpp = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("a PNG of depth %d, colour type %d" % (depth, colour))
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, bpp, rows


def check_page(tool: str, text: str, what: str, tmp: str):
    out = subprocess.run([tool], input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0:
        fail("%s: exit status %d: %s" % (what, out.returncode, out.stderr.decode()))
    svg = out.stdout.decode()
    for code in PRESSES:
        if "code %X, robust %X" % (code, code) not in svg:
            fail("%s: the page does not name the code %X" % (what, code))
    svg_path = os.path.join(tmp, "page.svg")
    png_path = os.path.join(tmp, "page.png")
    with open(svg_path, "w") as f:
        f.write(svg)
    subprocess.run(["rsvg-convert", svg_path, "-o", png_path], check=True)
    with open(png_path, "rb") as f:
        width, height, bpp, rows = png_pixels(f.read())
    if (width, height) != (1000, 510):
        fail("%s: a picture of %dx%d" % (what, width, height))
    white = b"\xff" * bpp
    inked = sum(1 for row in rows for x in range(0, len(row), bpp) if row[x:x + bpp] != white)
    # The bars alone cover far more than a tenth of the page.
    if inked < width * height // 10:
        fail("%s: only %d of %d pixels drawn" % (what, inked, width * height))


def main() -> int:
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_page(tool, mode2(), "mode2", tmp)
        check_page(tool, service_log(), "service log", tmp)
    bad = subprocess.run([tool], input=b"pulse 100\nspace x\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if bad.returncode != 2 or b"line 2" not in bad.stderr:
        fail("malformed input: exit status %d, %r" % (bad.returncode, bad.stderr))
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
