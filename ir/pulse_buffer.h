// The latest burst as the capture handler stamped it: one entry per change of
// the input pin, with the pin's level after the change and the time stamp in
// counts of the active time source.
#pragma once
#include "platform/real.h"
#include "platform/types.h"

constexpr int16_t kPulseBufferSize = 260;

// Packed: the buffer stays resident, and its entries are only ever read and
// written whole field by field.
struct [[gnu::packed]] PulseEntry {
    uint8_t Level;  // modem status AND the pin's mask after this change: 0 or the mask bit
    Real Time;      // counts of the active source
};

struct PulseBuffer {
    PulseEntry Entries[kPulseBufferSize];
    int16_t LastEdgeIndex;  // index of the last entry; -1 before any burst
};
