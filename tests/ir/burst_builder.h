// Bursts for the code-forming tests, built from the durations of the
// successive levels as a remote sends them.
#pragma once
#include <cstdint>
#include <vector>

#include "ir/pulse_buffer.h"

constexpr uint32_t kPitHz = 1193180;
constexpr uint32_t kRtcHz = 8192;
constexpr uint16_t kCtsMask = 0x10;

// Change i is stamped at floor(t_i * hz / 1e6) counts, t_i its time in
// microseconds from the first change; the level after change 0 is
// `firstLevelLow ? 0 : mask` and then alternates.
inline void BuildBurst(PulseBuffer& buffer, const std::vector<uint32_t>& durationsUs, bool firstLevelLow,
                       uint32_t hz = kPitHz, uint16_t mask = kCtsMask) {
    uint64_t t = 0;
    bool low = firstLevelLow;
    const size_t changes = durationsUs.size() + 1;
    for (size_t i = 0; i < changes && i < static_cast<size_t>(kPulseBufferSize); ++i) {
        StorePulse(buffer, static_cast<int16_t>(i), static_cast<uint8_t>(low ? 0 : mask), static_cast<TimeStamp>(t * hz / 1000000));
        if (i < durationsUs.size()) t += durationsUs[i];
        low = !low;
    }
    buffer.LastEdgeIndex = static_cast<int16_t>((changes < 260 ? changes : 260) - 1);
}

// A pulse-distance frame: 9 ms, 4.5 ms, then each bit 0.56 ms and 0.56 ms
// (0) or 1.69 ms (1), then 0.56 ms.
inline std::vector<uint32_t> NecFrame(uint32_t code) {
    std::vector<uint32_t> d = {9000, 4500};
    for (int i = 31; i >= 0; --i) {
        d.push_back(560);
        d.push_back(((code >> i) & 1) != 0 ? 1690 : 560);
    }
    d.push_back(560);
    return d;
}

inline std::vector<uint32_t> NecRepeat() { return {9000, 2250, 560}; }

// A bi-phase frame with half-bit `halfUs`: a 1 is a half-bit at the idle
// level then one at the active level, a 0 the reverse. The burst starts at
// the first change, halfway through the first bit (which must be 1).
inline std::vector<uint32_t> BiphaseFrame(const std::vector<int>& bits, uint32_t halfUs = 889) {
    std::vector<bool> active;  // the level of each half-bit
    for (int bit : bits) {
        active.push_back(bit == 0);
        active.push_back(bit != 0);
    }
    std::vector<uint32_t> d;
    size_t i = 1;  // the first half-bit is idle: nothing to see
    while (i < active.size()) {
        size_t j = i;
        while (j < active.size() && active[j] == active[i]) ++j;
        d.push_back(static_cast<uint32_t>((j - i) * halfUs));
        i = j;
    }
    // The burst ends with the return to idle after an active half-bit, or
    // with the last change into idle (whose idle half is not an interval).
    if (!active.back()) d.pop_back();
    return d;
}
