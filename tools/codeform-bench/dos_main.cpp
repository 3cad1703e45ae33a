// CFBENCH.EXE: time-stamp-counter counts per call of FormIrCode and of the
// threshold search (the product's and the straightforward one) for the
// typical and the worst burst, in the DOS build. Under DOSBox with
// cycles=fixed N the counter runs at N x 1000 Hz, so the counts approximate
// emulated instructions. Writes CFBENCH.TXT and the screen.
#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "tests/ir/find_threshold_reference.h"
#include "tools/bench-common/fewest_counts.h"
#include "tools/bench-common/report.h"
#include "tools/codeform-bench/bursts.h"

namespace {

constexpr int kRuns = 5;

// `list` keeps the search's input intact while work.IntervalList is refilled for each run.
struct Bench {
    PulseBuffer pulses;
    DecoderState state;
    CodeFormingWork work;
    Interval list[kPulseBufferSize];
    ServiceLog log;
    // Gathers the lines of all four bursts; with 10-digit counts a line takes at most 93
    // characters besides its code.
    char report[600];
};

Bench bench;

void AppendCounts(const char* name, uint32_t counts) {
    AppendText(bench.report, sizeof bench.report, name);
    AppendUnsigned(bench.report, sizeof bench.report, counts);
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    Bench& b = bench;
    InitServiceLogDisabled(b.log);
    // Must be the rate the bursts were built at, or the intervals come out at wrong lengths.
    const Real f = RealFromUint32(kBenchHz);
    b.report[0] = 0;
    // The cost of timing an empty call, subtracted from each figure below.
    const uint32_t empty = FewestCounts(kRuns, [] {});
    for (int which = 0; which < 4; ++which) {
        if (which == 0) BuildTypicalBurst(b.pulses);
        if (which == 1) BuildWorstBurst(b.pulses);
        if (which == 2) BuildBiphaseStream(b.pulses);
        if (which == 3) BuildSymbolStream(b.pulses);
        // The reset makes each run start from the same decoder state; its own counts are part of
        // the figure.
        const uint32_t robust = FewestCounts(kRuns, [&] {
            ResetDecoderState(b.state);
            FormRobustCode(b.pulses, b.state, f, b.work, b.log);
        });
        // Runs after the robust former, so the LastIrCode reported below is the one left by this
        // measurement.
        const uint32_t whole = FewestCounts(kRuns, [&] {
            ResetDecoderState(b.state);
            FormIrCode(b.pulses, b.state, f, b.work, b.log);
        });
        const int16_t last = BuildSearchList(b.pulses, f, b.list);
        Real a, bb;
        uint32_t fast = 0xFFFFFFFFu, straight = 0xFFFFFFFFu;
        for (int run = 0; run < kRuns; ++run) {
            // ToOrderKeys converts in place, so each run starts from a fresh copy of the plain
            // list. Both steps stay outside the timed call.
            for (int k = 0; k <= last; ++k) b.work.IntervalList[k] = b.list[k];
            ToOrderKeys(b.work.IntervalList, 0, last);
            const uint32_t one = FewestCounts(kRuns, [&] { FindThreshold(b.work, 0, last, a, bb); });
            if (one < fast) fast = one;
        }
        // The reference search takes the plain lengths, not order keys, so it reads b.list
        // directly.
        straight = FewestCounts(kRuns, [&] { FindThresholdReference(b.list, 0, last, a, bb); });
        AppendText(b.report, sizeof b.report, kBurstNames[which]);
        AppendCounts(" FormIrCode=", whole - empty);
        AppendCounts(" robust=", robust - empty);
        AppendCounts(" search=", fast - empty);
        AppendCounts(" straight=", straight - empty);
        AppendText(b.report, sizeof b.report, " code=");
        AppendText(b.report, sizeof b.report, b.state.LastIrCode);
        AppendText(b.report, sizeof b.report, "\r\n");
    }
    // Output waits until every burst is timed; this call also ends the program.
    ReportAndExit("CFBENCH.TXT", b.report, 0);
}
