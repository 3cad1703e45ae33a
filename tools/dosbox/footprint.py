#!/usr/bin/env python3
"""The resident footprint of KOVRIN.EXE in DOSBox, from the memory control
block chain: the resident copy's size split into code, data and stack, what
going resident gave back, and the deepest use of each stack region of the
resident copy after the virtual remote's presses were received, looked up
and typed (playback raises the keyboard interrupt for every key), loaded
low and loaded high (without expanded memory, so that DOSBox's upper memory
holds the image while it loads). A
benchmark: it prints figures and fails only when the run fails. Figures:
dos/bench/README.md.

    footprint.py --exe build/dos/KOVRIN.EXE --helpers build/tools/dosbox \\
        --decoder build/tools/kovrin-decode/kovrin-decode
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosrun  # noqa: E402
import remote  # noqa: E402
import remote_demo  # noqa: E402

# KeepResidentImage paints the free part of the stack with this byte.
PAINT = 0x5A
TYPED = "abcdef"


class Image:
    """What the linker and the entry say about KOVRIN.EXE's layout."""

    def __init__(self, exe: str):
        elf = os.path.splitext(exe)[0] + ".elf"
        out = subprocess.run(["nm", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.sym = {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines()) if len(f) == 3}
        at = self.sym["kovrin_image_layout"]
        with tempfile.TemporaryDirectory() as tmp:
            # .rodata starts the data segment, at offset 0.
            rodata = os.path.join(tmp, "rodata.bin")
            subprocess.run(["objcopy", "-O", "binary", "--only-section=.rodata", elf, rodata], check=True)
            with open(rodata, "rb") as f:
                raw = f.read()[at:at + 16]
        words = [int.from_bytes(raw[i:i + 2], "little") for i in range(0, 16, 2)]
        (self.program_kept, self.stack_top_field, self.capture, self.keyboard, self.idle,
         self.timer, self.log_buffers, _) = words
        # The resident code of a copy with the standard former and without
        # the service log, which gives the optional code at its end back.
        self.code = self.sym["__optional_code_paragraphs"] * 16
        self.stack_bottom = self.sym["__stack_bottom"]
        self.stack_top = self.sym["__stack_top"]
        with open(exe, "rb") as f:
            h = f.read(32)
        last, pages, header, minimum = (int.from_bytes(h[i:i + 2], "little") for i in (2, 4, 8, 10))
        size = pages * 512 - (512 - last if last else 0) - header * 16
        self.load_bytes = 256 + (size + 15) // 16 * 16 + minimum * 16

    def resident_bytes(self, key_file: bytes, service_log: bool = False, robust: bool = False) -> int:
        """The block KeepResidentImage keeps: PSP, resident code (with the
        parts of the optional code at its end up to the last one the
        settings choose: the service log's, then the robust former's), and
        the data segment up to the end of what Program keeps, which ends
        with the key names read from `key_file` and, with the service log,
        the log's buffers."""
        code = self.code
        if robust:
            code = self.sym["__resident_code_paragraphs"] * 16
        elif service_log:
            code = self.sym["__robust_code_paragraphs"] * 16
        kept = self.sym["program"] + self.program_kept + key_pool_bytes(key_file)
        if service_log:
            kept += self.log_buffers
        return 256 + code + (kept + 15) // 16 * 16

    def regions(self, handler_stack_top: int):
        top = handler_stack_top
        return [("capture", top - self.keyboard, top - self.capture),
                ("keyboard", top - self.idle, top - self.keyboard),
                ("DOS idle", top - self.timer, top - self.idle),
                ("timer", self.stack_bottom, top - self.timer)]


def key_pool_bytes(key_file: bytes) -> int:
    """What the entries of a key-name file fill of the program's pool: a
    head of three bytes each and the characters of its name after those it
    shares with the previous entry's name. The first line is passed over;
    an entry is two numbers, one separator character and a name of the first
    15 characters of the rest of the line, without the blanks around it; at
    most 400 entries."""
    total = 0
    previous = b""
    for line in key_file.replace(b"\r", b"").split(b"\n")[1:401]:
        fields = line.lstrip(b" \t").split(None, 1)
        if len(fields) < 2:
            continue
        rest = fields[1].lstrip(b" \t")
        digits = len(rest) - len(rest.lstrip(b"0123456789"))
        name = rest[digits + 1:digits + 16].strip(b" \t")
        shared = 0
        while shared < min(len(name), len(previous)) and name[shared] == previous[shared]:
            shared += 1
        total += 3 + len(name) - shared
        previous = name
    return total


def used(data: bytes, low: int, high: int) -> int:
    """Bytes of [low, high) written since the paint: from the lowest changed
    byte to the top."""
    for at in range(low, high):
        if data[at] != PAINT:
            return high - at
    return 0


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--helpers", default=dosrun.default_helper_dir())
    p.add_argument("--decoder", required=True)
    a = p.parse_args()
    image = Image(a.exe)
    code = remote_demo.button_code(a.decoder)
    files = remote_demo.files(code)
    files[remote_demo.COMMAND_FILE] = remote_demo.command_file(code, TYPED)
    files["TESTPROG.COM"] = os.path.join(a.helpers, "TESTPROG.COM")
    status = 0
    for load in ("", "LH "):
        with remote.VirtualRemote() as vr:
            presser = remote.Presser(vr, remote_demo.BUTTON, presses=3, pause=2.0, ready="EXIT1.TXT")
            r = dosrun.run(a.exe, commands=[load + "KOVRIN.EXE -r", "TESTPROG %d" % len(TYPED),
                                            "SCRDUMP /MKOVRIN COPY.BIN", "KOVRIN.EXE -u"],
                           files=files, helper_dir=a.helpers, timeout=60, serial1=vr.serial1,
                           companion=presser, ems=False)
        where = "loaded high" if load else "loaded low"
        copy = r.files.get("COPY.BIN")
        if not r.finished or r.exit_codes[0] != 0 or copy is None:
            print("%s: the run failed (exit codes %s)" % (where, r.exit_codes))
            status = 1
            continue
        state = r.states[0]
        blocks = [b for b in state.blocks_named("KOVRIN") if b.owner == b.segment + 1]
        block = blocks[0]
        owned = state.blocks_of(block.owner)
        total = sum(b.paragraphs for b in owned) * 16
        resident = block.paragraphs * 16
        stack = image.stack_top - image.stack_bottom
        data = resident - 256 - image.code - stack
        print("%s at %04Xh: resident %d bytes (PSP 256, code %d, data %d, stack %d); "
              "%d blocks owned, %d bytes in all; given back at going resident %d of the %d loaded; "
              "%d presses" % (where, block.segment + 1, resident, image.code, data, stack,
                              len(owned), total, image.load_bytes - resident, image.load_bytes,
                              presser.played))
        ds = 0x100 + image.code
        segment = ds + image.sym["program"] + image.stack_top_field
        handler_stack_top = int.from_bytes(copy[segment + 2:segment + 4], "little")
        stack_bytes = copy[ds:ds + image.stack_top]
        for name, low, high in image.regions(handler_stack_top):
            print("%s: stack %s: %d of %d bytes" % (where, name, used(stack_bytes, low, high), high - low))
    # What the other settings keep, from the image (the dos.footprint cases
    # check these against the chain): the key names and, with the service
    # log, its data after them; the optional code.
    key_file = files["KOVRIN.KEY"]
    print("key names %d bytes; the service log's data %d bytes; resident with ServiceMode=1 %d bytes, "
          "with CodeFormer=Robust %d, with both %d"
          % (key_pool_bytes(key_file), image.log_buffers, image.resident_bytes(key_file, service_log=True),
             image.resident_bytes(key_file, robust=True),
             image.resident_bytes(key_file, service_log=True, robust=True)))
    return status


if __name__ == "__main__":
    sys.exit(main())
