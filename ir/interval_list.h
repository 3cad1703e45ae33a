// The interval list of a burst, which code forming and the service log read:
// first each change's time in seconds, then the length of each interval.
#pragma once
#include "platform/real.h"

// Packed, as the list stays resident with code forming's work.
struct [[gnu::packed]] Interval {
    Real Duration;  // first the change's time in seconds, then the interval's length
    bool Low;       // the pin's level bit was 0 after the change that starts it
};
