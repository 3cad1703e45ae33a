// Synthetic button presses of common remote-control protocols, built from
// their published timings, with a receiver's jitter, stamped by a clock and
// cut into bursts as the capture handler cuts them.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ir/pulse_buffer.h"

// Durations in microseconds of the successive levels of one frame, the
// first a mark (IR light); a frame ends with a mark.
typedef std::vector<uint32_t> Levels;

struct PressFrames {
    std::vector<Levels> frames;  // the press's frame, then its repeats
    uint32_t periodUs;           // from the start of one frame to the next
};

struct Protocol {
    const char* name;
    int buttons;
    bool repeats;  // false: a press is one frame
    // The frames of press number `press` of `button` (toggle bits follow
    // the press number).
    void (*press)(int button, int press, PressFrames& out);
};

const std::vector<Protocol>& Protocols();

enum class Receiver {
    Typical,  // marks stretched 50-150 us per press, +-10 us per mark, 0-30 us latency per edge
    Harsh,    // every duration 3% gaussian and +-60 us uniform
};

struct Clock {
    const char* name;
    uint64_t hz;
};
const std::vector<Clock>& Clocks();  // PIT, RTC and a time-stamp counter

// One press as the capture handler would store it: each burst's changes
// (level and time stamp in counts of the clock). `inverted`: the receiver
// gives level bit 1 for light.
struct Burst {
    struct Change {
        uint8_t level;
        TimeStamp stamp;
    };
    std::vector<Change> entries;
};
std::vector<Burst> CapturePress(const PressFrames& press, Receiver receiver, const Clock& clock, bool inverted,
                                std::mt19937_64& random);

void LoadBurst(const Burst& burst, PulseBuffer& pulses);
