#!/usr/bin/env python3
"""Run RLBENCH.EXE in a headless DOSBox at cycles=fixed N and print its counts.

RLBENCH.EXE times each Real operation over 32 operand pairs and hashes the
results; this script builds the same operands with the same generator and
checks every hash against the host's native double, so the DOS build's
arithmetic is checked bit for bit as well (tools/dosbox/benchrun.py says
what the counts mean). A benchmark: it prints figures and fails only when
the run fails or a result differs.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
from benchrun import MIPS_386  # noqa: E402
import benchrun  # noqa: E402

PAIRS = 32
COUNTER_HZ = 1193180.0
MASK64 = (1 << 64) - 1


class Random:
    """dos_main.cpp's generator: 64-bit linear congruential, high half."""

    def __init__(self):
        self.state = 1

    def next(self) -> int:
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK64
        return self.state >> 32


def to_float(bits: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def to_bits(value: float) -> int:
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def operand_sets():
    r = Random()
    count_over_hz, time = [], []
    for _ in range(PAIRS):
        count = r.next() >> 4
        later = (count + (r.next() >> 20)) & 0xFFFFFFFF
        count_over_hz.append((float(count), COUNTER_HZ))
        time.append((later / COUNTER_HZ, count / COUNTER_HZ))
    mixed = []
    for _ in range(PAIRS):
        pair = []
        for _ in range(2):
            while True:
                bits = (r.next() << 32) | r.next()
                if (bits >> 52) & 0x7FF != 0x7FF and bits & 0x7FFFFFFFFFFFFFFF:
                    break
            pair.append(to_float(bits))
        mixed.append(tuple(pair))
    return {"count/hz": count_over_hz, "time": time, "mixed": mixed}


def result_hash(values) -> int:
    h = 0xCBF29CE484222325
    for v in values:
        h = ((h ^ v) * 0x100000001B3) & MASK64
    return h


OPERATIONS = {
    "divide": lambda p, q: to_bits(p / q),
    "multiply": lambda p, q: to_bits(p * q),
    "add": lambda p, q: to_bits(p + q),
    "subtract": lambda p, q: to_bits(p - q),
    "less": lambda p, q: int(p < q),
    "negate": lambda p, q: to_bits(-p),
}


def expected_hash(name: str, sets) -> int:
    set_name, operation = name.rsplit("-", 1)
    return result_hash(OPERATIONS[operation](p, q) for p, q in sets[set_name])


def main() -> int:
    a = benchrun.arguments(__doc__.splitlines()[0], "RLBENCH.EXE")
    report, _ = benchrun.run(a, "RLBENCH.TXT")
    if report is None:
        return 1
    sets = operand_sets()
    benchrun.heading(a, ", calling loop included")
    print("%-18s %8s %8s" % ("operation", "counts", "386 us"))
    rows, well_formed = benchrun.report_rows(report)
    status = 0 if well_formed else 1
    for name, counts, digest in rows:
        verdict = "" if int(digest, 16) == expected_hash(name, sets) else "  results differ from double"
        print("%-18s %8d %8.1f%s" % (name, counts, counts / MIPS_386, verdict))
        if verdict:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
