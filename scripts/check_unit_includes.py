#!/usr/bin/env python3
"""Fails when the includes between the product's units form a circle.

A unit is a header with its source file (ir/capture.h and ir/capture.cpp);
unit A depends on unit B when A's header or source includes B's header.
startup/program.h, the aggregate of every unit's state record, is left out:
every unit may reach the Program through it.
"""
import os
import re
import sys

PRODUCT_DIRS = ["startup", "platform", "config", "ir", "commands", "resident"]
AGGREGATE = "startup/program"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)


def units(root):
    found = {}
    for directory in PRODUCT_DIRS:
        for name in sorted(os.listdir(os.path.join(root, directory))):
            stem, ext = os.path.splitext(name)
            if ext in (".h", ".cpp"):
                found.setdefault(f"{directory}/{stem}", []).append(os.path.join(root, directory, name))
    return found


def dependencies(found):
    graph = {}
    for unit, files in found.items():
        if unit == AGGREGATE:
            continue
        targets = set()
        for path in files:
            with open(path, encoding="utf-8") as f:
                targets.update(INCLUDE.findall(f.read()))
        graph[unit] = sorted(t for t in targets if t in found and t != unit and t != AGGREGATE)
    return graph


def circles(graph):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in graph.get(unit, []):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return result


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    graph = dependencies(units(root))
    found = circles(graph)
    for component in found:
        members = set(component)
        print("units that include each other in a circle:")
        for unit in component:
            print(f"  {unit} -> {', '.join(t for t in graph[unit] if t in members)}")
    if found:
        return 1
    print(f"{len(graph)} units, no include circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
