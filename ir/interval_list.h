// The interval list of a burst, which code forming and the service log read:
// first each change's time in seconds, then the length of each interval, and
// for code forming at last the length's order key in its place.
#pragma once
#include "platform/real.h"

// Packed, as the list stays resident with code forming's work.
struct [[gnu::packed]] Interval {
    union {
        Real Duration;  // first the change's time in seconds, then the interval's length
        uint64_t Key;   // code forming's: the length's order key (see OrderKey)
    };
    bool Low;  // the pin's level bit was 0 after the change that starts it
};
