// The DOS benchmarks' measure: the fewest time-stamp-counter counts of a few
// calls, with interrupts off so that no timer tick lands inside one (DOS may
// enable them during its calls).
#pragma once
#include "platform/cpu.h"

template <class Call>
uint32_t FewestCounts(int runs, Call call) {
    uint32_t best = 0xFFFFFFFFu;
    for (int run = 0; run < runs; ++run) {
        DisableInterrupts();
        const uint64_t start = ReadTimeStampCounter();
        call();
        const uint64_t end = ReadTimeStampCounter();
        EnableInterrupts();
        const uint32_t counts = static_cast<uint32_t>(end - start);
        if (counts < best) best = counts;
    }
    return best;
}
