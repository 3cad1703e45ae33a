#!/usr/bin/env python3
"""Going resident with only the resident part of the image: TSRTEST.EXE
(dos/tests/tsrtest.cpp) stays resident through KeepResidentImage, loaded low
and loaded high, and its hook still works from the moved data segment;
KOVRIN.EXE -r keeps exactly its resident part and no environment, the
service log's and the robust former's code only when the settings choose
them."""

import os
import subprocess
import sys

from dostest import DEFAULT_INI, Context, check, check_finished, main, program_files
import footprint


def symbols(elf: str) -> dict:
    out = subprocess.run(["nm", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines()) if len(f) == 3}


def resident_paragraphs(elf: str) -> int:
    """PSP, resident code and the data segment up to the top of the stack."""
    s = symbols(elf)
    return 0x10 + s["__resident_code_paragraphs"] + s["__resident_data_paragraphs"]


def tsrtest(ctx: Context) -> str:
    return os.path.join(os.path.dirname(ctx.exe), "TSRTEST.EXE")


def run_resident(ctx: Context, load: str):
    exe = tsrtest(ctx)
    r = ctx.run(exe, commands=[load + "TSRTEST", "TSRTEST C"])
    check_finished(r)
    check(r.exit_codes == [0, 0], "exit codes %s (1: the resident hook did not count)"
          % r.exit_codes)
    blocks = [b for b in r.states[0].blocks_named("TSRTEST") if b.owner == b.segment + 1]
    check(len(blocks) == 1, "TSRTEST program blocks in the chain: %s" % blocks)
    want = resident_paragraphs(os.path.splitext(exe)[0] + ".elf")
    check(blocks[0].paragraphs == want, "resident block %d paragraphs, want %d"
          % (blocks[0].paragraphs, want))
    return blocks[0]


def case_loaded_low(ctx: Context):
    block = run_resident(ctx, "")
    check(block.segment < 0xA000, "block at %04Xh" % block.segment)


def case_loaded_high(ctx: Context):
    block = run_resident(ctx, "LH ")
    check(block.segment >= 0xA000, "block at %04Xh, not in upper memory" % block.segment)


def kovrin_resident(load: str, settings: bytes = b""):
    # Without expanded memory DOSBox's upper memory (D000h-EFFFh) holds the
    # whole image while it loads.
    def case(ctx: Context):
        files = program_files(DEFAULT_INI.replace(b"ServiceMode=0\r\n", settings or b"ServiceMode=0\r\n"))
        r = ctx.run(commands=[load + "KOVRIN.EXE -r"], files=files, ems=False)
        check_finished(r, 0)
        state = r.states[0]
        copies = [b for b in state.blocks_named("KOVRIN") if b.owner == b.segment + 1]
        check(len(copies) == 1, "KOVRIN program blocks in the chain: %s" % copies)
        image = footprint.Image(ctx.exe)
        want = image.resident_bytes(files["KOVRIN.KEY"], service_log=b"ServiceMode=1" in settings,
                                    robust=b"CodeFormer=Robust" in settings)
        check(copies[0].paragraphs * 16 == want, "resident block %d bytes, want %d" % (copies[0].paragraphs * 16, want))
        owned = state.blocks_of(copies[0].owner)
        check(owned == copies, "blocks the copy owns besides its own (its environment?): %s" % owned)
        check((copies[0].segment >= 0xA000) == bool(load), "the copy lies at %04Xh" % copies[0].segment)
    return case


CASES = {
    "loaded_low": case_loaded_low,
    "loaded_high": case_loaded_high,
    "kovrin_loaded_low": kovrin_resident(""),
    "kovrin_loaded_high": kovrin_resident("LH "),
    # The service log's code and the robust former's stay resident only when
    # the settings choose them.
    "kovrin_service_log": kovrin_resident("", b"ServiceMode=1\r\n"),
    "kovrin_robust_former": kovrin_resident("", b"ServiceMode=0\r\nCodeFormer=Robust\r\n"),
}

# The FreeDOS floppy loads no memory manager, so it has no upper memory.
FREEDOS = {"loaded_low": case_loaded_low}

if __name__ == "__main__":
    sys.exit(main(CASES, freedos=FREEDOS))
