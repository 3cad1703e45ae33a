#!/usr/bin/env python3
"""Refuses a resident program whose resident code or data refers to the
optional code at the end of its resident code (kovrin.ld.in) other than
through the functions that test the setting that keeps it.

The resident code is in parts, each kept with all parts before it: the
resident code proper, then the service log's, then the robust former's. A
reference from a part into a later one gives back code that may still run,
unless it comes from transient code, which never runs in a resident copy,
or from one of the gateways named on the command line (functions that call
into a later part only when its setting is on).

    check_optional.py ELF MAP [--gateway NAME]... OBJECT...
"""

import argparse
import re
import subprocess
import sys

PART_STARTS = ("__optional_text_start", "__robust_text_start", "__resident_text_end")
PART_NAMES = ("the resident code", "the service log's code", "the robust former's code")
TRANSIENT = len(PART_NAMES)  # any code or data that is given back


def symbols(elf):
    out = subprocess.run(["nm", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines()) if len(f) == 3}


def kept_sections(map_file):
    """(object, input section) -> (output section, address) of what the link
    kept."""
    kept = {}
    output = None
    pending = None
    started = False
    for line in open(map_file, encoding="latin-1"):
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            started = True
            continue
        if not started:
            continue
        m = re.match(r"^(\.\S+)\s", line)
        if m:
            output = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+\.o)\s*$", line)
        if m:
            section = m.group(1) or pending
            pending = None
            if section and int(m.group(3), 16) > 0:
                kept[(m.group(4), section)] = (output, int(m.group(2), 16))
            continue
        pending = None
    return kept


def readelf(args, obj):
    return subprocess.run(["readelf", "-W"] + args + [obj], stdout=subprocess.PIPE, check=True).stdout.decode()


def object_tables(obj):
    sections = {}
    for line in readelf(["-S"], obj).splitlines():
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
        if m:
            sections[m.group(1)] = m.group(2)
    local, global_ = {}, {}
    for line in readelf(["-s"], obj).splitlines():
        f = line.split()
        if len(f) >= 8 and f[0].endswith(":") and f[6].isdigit():
            (local if f[4] == "LOCAL" else global_)[f[7]] = sections.get(f[6])
    relocations = []
    source = None
    for line in readelf(["-r"], obj).splitlines():
        m = re.match(r"Relocation section '\.rel(\S+)'", line)
        if m:
            source = m.group(1)
            continue
        f = line.split()
        if source and len(f) >= 5 and re.match(r"^[0-9a-f]{8}$", f[0]):
            relocations.append((source, f[4]))
    return set(sections.values()), local, global_, relocations


def demangle(name):
    return subprocess.run(["c++filt", name], stdout=subprocess.PIPE, check=True).stdout.decode().strip()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("elf")
    p.add_argument("map")
    p.add_argument("--gateway", action="append", default=[])
    p.add_argument("objects", nargs="+")
    a = p.parse_args()
    sym = symbols(a.elf)
    starts = [sym[s] for s in PART_STARTS]
    kept = kept_sections(a.map)

    def part(obj, section):
        where = kept.get((obj, section))
        if where is None:
            return None
        output, address = where
        if output == ".text":
            for i, start in enumerate(starts):
                if address < start:
                    return i
            return TRANSIENT
        return 0 if output in (".rodata", ".data", ".bss") else TRANSIENT

    tables = {obj: object_tables(obj) for obj in a.objects}
    defined = {}
    for obj, (_, _, global_, _) in tables.items():
        for name, section in global_.items():
            if section is not None and (obj, section) in kept:
                defined[name] = (obj, section)
    faults = []
    for obj, (sections, local, _, relocations) in tables.items():
        for source, target in relocations:
            source_part = part(obj, source)
            if source_part is None or source_part == TRANSIENT:
                continue
            if target in sections:
                where = (obj, target)
            elif local.get(target) is not None:
                where = (obj, local[target])
            elif target in defined:
                where = defined[target]
            else:
                continue
            target_part = part(*where)
            if target_part is None or target_part <= source_part or target_part == TRANSIENT:
                continue
            caller = demangle(source.split(".", 2)[-1]) if source.startswith(".text.") else source
            if any(caller.startswith(g + "(") for g in a.gateway):
                continue
            faults.append("%s (%s, in %s) refers to %s in %s" % (caller, obj, PART_NAMES[source_part],
                                                                  demangle(target), PART_NAMES[target_part]))
    for fault in sorted(set(faults)):
        print("check_optional: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
