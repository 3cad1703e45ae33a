#!/usr/bin/env python3
"""Benchmark: the memory a resident copy keeps, on both test PCs. KOVRIN.EXE
-r runs in DOSBox and on FreeDOS under QEMU; the figure is the blocks of the
memory chain that the copy owns afterwards (its program block and any other
block under its PSP), and the largest free block it took from the machine.
Prints the figures side by side; fails only when a run fails.

    bench_resident.py --exe KOVRIN.EXE --helpers DIR
"""

import argparse
import sys
from concurrent.futures import ThreadPoolExecutor

from dostest import Context
from test_resident import copies

PCS = (("dosbox", "DOSBox"), ("freedos", "FreeDOS"))


def measure(exe: str, helpers: str, pc: str):
    """(kept paragraphs, free paragraphs lost) after -r, or None."""
    r = Context(exe, helpers, pc=pc).run(commands=["KOVRIN.EXE -r"], state_before=True,
                                         timeout=60)
    if r.exit_code != 0 or r.state_after is None:
        print("%s: KOVRIN.EXE -r failed (exit code %s)" % (pc, r.exit_code))
        return None
    found = copies(r.state_after)
    if len(found) != 1:
        print("%s: %d resident copies in the memory chain" % (pc, len(found)))
        return None
    kept = sum(b.paragraphs for b in r.state_after.blocks_of(found[0].owner))
    return kept, r.state_before.free_paragraphs - r.state_after.free_paragraphs


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True)
    p.add_argument("--helpers", required=True)
    a = p.parse_args()
    with ThreadPoolExecutor(len(PCS)) as pool:
        figures = list(pool.map(lambda pc: measure(a.exe, a.helpers, pc[0]), PCS))
    if None in figures:
        return 1
    print("resident copy after KOVRIN.EXE -r      %s" % "  ".join("%18s" % n for _, n in PCS))
    print("kept by the copy (bytes)               %s" %
          "  ".join("%18d" % (k * 16) for k, _ in figures))
    print("kept by the copy (paragraphs)          %s" %
          "  ".join("%18d" % k for k, _ in figures))
    print("largest free block shrank by (bytes)   %s" %
          "  ".join("%18d" % (f * 16) for _, f in figures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
