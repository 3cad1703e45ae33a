/*
 * Builds synthetic bursts as lists of interval lengths in timer counts, which Fill sums into time
 * stamps in a PulseBuffer. BuildSearchList goes the other way, from a filled buffer to interval
 * lengths. The random choices use fixed seeds, so each build repeats the same burst.
 */
#include "tools/codeform-bench/bursts.h"

namespace {

// Stores one more change than there are intervals, as the last interval needs an end; the level
// flips at each change.
void Fill(PulseBuffer& pulses, const uint32_t* counts, int intervals, bool firstLow) {
    uint32_t t = 0;
    bool low = firstLow;
    for (int i = 0; i <= intervals; ++i) {
        StorePulse(pulses, static_cast<int16_t>(i), low ? 0 : 0x10, t);
        if (i < intervals) t += counts[i];
        low = !low;
    }
    pulses.LastEdgeIndex = static_cast<int16_t>(intervals);
}

}  // namespace

void BuildTypicalBurst(PulseBuffer& pulses) {
    uint32_t counts[67];
    int n = 0;
    counts[n++] = 10738;  // 9 ms
    counts[n++] = 5369;   // 4.5 ms
    const uint32_t code = 0x20DF10EF;
    for (int i = 31; i >= 0; --i) {
        counts[n++] = 668;
        counts[n++] = ((code >> i) & 1) != 0 ? 2016 : 668;
    }
    counts[n++] = 668;
    Fill(pulses, counts, n, true);
}

void BuildWorstBurst(PulseBuffer& pulses) {
    uint32_t counts[259];
    uint32_t state = 12345;
    for (int i = 0; i < 259; ++i) {
        state = state * 1103515245u + 12345u;
        const bool isLong = ((state >> 16) & 1) != 0;
        // The falling term runs from 774 to 0, so short counts span 500 to 1274 and long ones 2000
        // to 2774, with no repeats.
        counts[i] = (isLong ? 2000u : 500u) + static_cast<uint32_t>(258 - i) * 3u;
    }
    Fill(pulses, counts, 259, true);
}

void BuildBiphaseStream(PulseBuffer& pulses) {
    uint32_t counts[259];
    uint32_t state = 4321;
    int n = 0;
    uint32_t run = 0;  // half-bits of the current level
    bool level = false;
    while (n < 259) {
        state = state * 1103515245u + 12345u;
        const bool bit = ((state >> 16) & 1) != 0;
        const bool halves[2] = {!bit, bit};
        for (int h = 0; h < 2 && n < 259; ++h) {
            // An interval ends only where the level changes: bits 1, 1 give lengths of 1061, while
            // bits 1, 0 join two halves into 2122.
            if (run > 0 && halves[h] != level) {
                counts[n++] = run * 1061;  // 889 us in counts of 1193180 Hz
                run = 0;
            }
            level = halves[h];
            ++run;
        }
    }
    Fill(pulses, counts, 259, true);
}

void BuildSymbolStream(PulseBuffer& pulses) {
    // 167 us marks; spaces of 278, 444, 611 and 778 us; in counts.
    const uint32_t mark = 199, spaces[4] = {332, 530, 729, 928}, off = 64;
    uint32_t counts[259];
    uint32_t state = 2468;
    for (int i = 0; i < 259; ++i) {
        state = state * 1103515245u + 12345u;
        const uint32_t space = spaces[(state >> 16) & 3];
        // A stretched 332 + 64 = 396 and a shrunk 530 - 64 = 466 lie only 70 counts apart.
        counts[i] = i % 2 == 0 ? mark : (i % 4 == 1 ? space + off : space - off);
    }
    Fill(pulses, counts, 259, true);
}

int16_t BuildSearchList(const PulseBuffer& pulses, Real f, Interval* list) {
    const int n = pulses.LastEdgeIndex;
    FillIntervalTimes(pulses, static_cast<int16_t>(n), f, list);
    MakeIntervalLengths(list, n);
    // The count kept less one is the last index: -1 when nothing is kept.
    return static_cast<int16_t>(DropLeadersAndGaps(list, n, HasLongLeader(list, n)) - 1);
}
