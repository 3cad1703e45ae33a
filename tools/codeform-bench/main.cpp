// Prints the host time per call of FormIrCode and of the threshold search
// (the product's and a straightforward transcription) for a typical NEC
// burst and for the worst burst.
#include <cstdio>
#include <cstring>
#include <memory>

#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "tests/ir/find_threshold_reference.h"
#include "tools/bench-common/nanoseconds_per_call.h"
#include "tools/codeform-bench/bursts.h"

// The buffers are shared by all four bursts and both formers, so each former call is preceded by
// ResetDecoderState; without it, a result could depend on the burst or former run before it.
int main() {
    auto pulses = std::make_unique<PulseBuffer>();
    auto state = std::make_unique<DecoderState>();
    auto work = std::make_unique<CodeFormingWork>();
    auto list = std::make_unique<Interval[]>(kPulseBufferSize);
    ServiceLog log;
    InitServiceLogDisabled(log);
    const Real f = RealFromUint32(kBenchHz);

    std::printf("%-8s %14s %14s %14s %14s %8s  %s\n", "burst", "FormIrCode ns", "robust ns", "search ns",
                "straight ns", "ratio", "code");
    for (int which = 0; which < 4; ++which) {
        if (which == 0) BuildTypicalBurst(*pulses);
        if (which == 1) BuildWorstBurst(*pulses);
        if (which == 2) BuildBiphaseStream(*pulses);
        if (which == 3) BuildSymbolStream(*pulses);
        // The reset sits inside the timed call, so every repetition starts from the same state,
        // and its cost is part of the figure.
        const double robust = NanosecondsPerCall([&] {
            ResetDecoderState(*state);
            FormRobustCode(*pulses, *state, f, *work, log);
        });
        ResetDecoderState(*state);
        const char* code = FormIrCode(*pulses, *state, f, *work, log);
        // Copied before the timed calls run the former again, so the printed text doesn't depend
        // on what the returned pointer then refers to; codes over 20 characters are cut.
        char shown[21];
        std::snprintf(shown, sizeof shown, "%s", code);
        const double whole = NanosecondsPerCall([&] {
            ResetDecoderState(*state);
            FormIrCode(*pulses, *state, f, *work, log);
        });
        // An inclusive index, hence last + 1 wherever a count is needed.
        const int16_t last = BuildSearchList(*pulses, f, list.get());
        Real a, b, a2, b2;
        const double fast = NanosecondsPerCall([&] {
            // A fresh copy each time gives both searches the same input, whatever the previous
            // call did to the list. Both figures include this copy, and this one also includes
            // ToOrderKeys.
            std::memcpy(work->IntervalList, list.get(), sizeof(Interval) * (last + 1));
            ToOrderKeys(work->IntervalList, 0, last);
            FindThreshold(*work, 0, last, a, b);
        });
        const double straight = NanosecondsPerCall([&] {
            std::memcpy(work->IntervalList, list.get(), sizeof(Interval) * (last + 1));
            FindThresholdReference(work->IntervalList, 0, last, a2, b2);
        });
        // Compares the thresholds left by the last timed calls bit for bit; a difference is only
        // printed and doesn't change the exit code.
        if (a.bits != a2.bits || b.bits != b2.bits) std::printf("MISMATCH between the two searches\n");
        std::printf("%-8s %14.0f %14.0f %14.0f %14.0f %7.1fx  %s (%d intervals searched)\n",
                    kBurstNames[which], whole, robust, fast, straight,
                    straight / fast, shown, last + 1);
    }
    return 0;
}
