"""What the DOSBox benchmarks share: their command line, the run of the
benchmark program at cycles=fixed N, and the report file it leaves.

DOSBox's time-stamp counter runs at N x 1000 Hz with cycles=fixed N, and
DOSBox runs about N instructions per emulated millisecond, so counts
approximate emulated instructions; a 386 is taken at 10 million instructions
per second (MIPS_386) to estimate its time.
"""

import argparse
from typing import List, Optional, Tuple

import dosrun

MIPS_386 = 10.0


def arguments(description: str, exe_name: str) -> argparse.Namespace:
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--exe", required=True, help="the built " + exe_name)
    p.add_argument("--cycles", type=int, default=20000)
    p.add_argument("--helpers", default=dosrun.default_helper_dir(),
                   help="directory with SCRDUMP.COM and KEYFEED.COM")
    return p.parse_args()


def run(a: argparse.Namespace, report_name: str, **options) -> Tuple[Optional[str], dosrun.RunResult]:
    """Runs the benchmark; its report as text, or None (said on standard
    output) when the run left none."""
    result = dosrun.run(program=a.exe, cycles="fixed %d" % a.cycles, timeout=120,
                        helper_dir=a.helpers, **options)
    report = next((data.decode("ascii") for name, data in result.files.items()
                   if name.upper() == report_name), None)
    if report is None:
        print("%s missing (exit code %s); DOSBox said:\n%s" % (report_name, result.exit_code, result.dosbox_output))
    return report, result


def report_rows(report: str) -> Tuple[List[Tuple[str, int, str]], bool]:
    """The report's lines of three words (name, counts, a third field), and
    whether every line was one; any other line is printed as it stands."""
    rows, well_formed = [], True
    for line in report.splitlines():
        words = line.split()
        if len(words) != 3:
            print(line)
            well_formed = False
            continue
        rows.append((words[0], int(words[1]), words[2]))
    return rows, well_formed


def heading(a: argparse.Namespace, extra: str = "") -> None:
    print("DOSBox cycles=fixed %d, TSC counts per call (~ emulated instructions%s);"
          " 386 estimate at %.0f MIPS" % (a.cycles, extra, MIPS_386))
