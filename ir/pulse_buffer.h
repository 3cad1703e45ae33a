// The latest burst as the capture handler stamped it: one entry per change of
// the input pin, with the pin's level after the change and its time stamp in
// counts of the active time source.
#pragma once
#include "platform/real.h"
#include "platform/types.h"

constexpr int16_t kPulseBufferSize = 260;

// A time stamp: a whole count of the active source, exactly the value of its
// Real. The system timer's and the RTC's counts fit 32 bits; the time-stamp
// counter's from 2^53 up are rounded to the 53 bits a Real holds
// (CounterStamp), so stamps compare and subtract as their Reals do.
using TimeStamp = int64_t;

// Consecutive stamps of a burst lie 0 to 2^32 - 1 counts apart (the capture
// ends a burst before a change that would not), so an entry keeps only the
// low 32 bits of its stamp and the whole stamp follows from the one before.
inline bool StampFollows(TimeStamp before, TimeStamp stamp) {
    return ((static_cast<uint64_t>(stamp) - static_cast<uint64_t>(before)) >> 32) == 0;
}

// Packed: the buffer stays resident, and its entries are only ever read and
// written whole field by field.
struct [[gnu::packed]] PulseEntry {
    uint8_t Level;    // modem status AND the pin's mask after this change: 0 or the mask bit
    uint32_t Stamp;   // the low 32 bits of the change's time stamp
};

struct PulseBuffer {
    PulseEntry Entries[kPulseBufferSize];
    int16_t LastEdgeIndex;  // index of the last entry; -1 before any burst
    TimeStamp Origin;       // the stamp entry 0 follows (the capture's start)
};

// Writes a burst in order, as the capture does: entry i's level and stamp,
// which must follow the stamp before it (entry 0's is the origin).
inline void StorePulse(PulseBuffer& pulses, int16_t i, uint8_t level, TimeStamp stamp) {
    if (i == 0) pulses.Origin = stamp;
    pulses.Entries[i].Level = level;
    pulses.Entries[i].Stamp = static_cast<uint32_t>(stamp);
}

// Reads a burst's stamps in order from entry 0, each rebuilt whole from the
// one before it.
struct PulseStamps {
    const PulseEntry* next;
    TimeStamp stamp;  // the stamp read last; the origin before entry 0
};

inline PulseStamps ReadPulseStamps(const PulseBuffer& pulses) { return PulseStamps{pulses.Entries, pulses.Origin}; }

inline TimeStamp NextPulseStamp(PulseStamps& stamps) {
    stamps.stamp += static_cast<uint32_t>(stamps.next->Stamp - static_cast<uint32_t>(stamps.stamp));
    ++stamps.next;
    return stamps.stamp;
}

// The counts from change i to change i + 1: each stamp follows the one
// before by less than 2^32, so the low words alone give it.
inline uint32_t PulseStep(const PulseBuffer& pulses, int i) {
    return static_cast<uint32_t>(pulses.Entries[i + 1].Stamp - pulses.Entries[i].Stamp);
}

// The next stamp as the Real the code forming computes with.
__attribute__((always_inline)) inline Real NextPulseTime(PulseStamps& stamps) { return RealFromInt64(NextPulseStamp(stamps)); }
