// Cutting a mode2 recording into bursts as the capture does, in counts of
// the chosen time-stamp source, one burst at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/kovrin-decode/input.h"

namespace decode {

// floor(us * hz / 1e6), exactly; saturated to the int64 range, which only
// the gaps between bursts can reach at absurd rates, so such a gap still
// ends the burst.
int64_t Stamp(int64_t us, uint64_t hz);

// Takes the changes in order and hands each burst on once it is complete:
// a burst ends when the next change comes more than the gap limit after its
// last change once 10 changes are stored, more than the first-edge limit
// after its first change while fewer are stored, or at 260 changes.
class BurstCutter {
public:
    typedef std::function<void(const std::vector<Change>&)> BurstSink;
    BurstCutter(uint64_t hz, BurstSink sink);
    void Add(const Change& change);
    void Finish();  // hands on the burst under way

private:
    uint64_t hz_;
    BurstSink sink_;
    int64_t firstEdgeTimeout_;
    int64_t gapTimeout_;
    std::vector<Change> burst_;  // times from the recording's start
    int64_t lastStamp_ = 0;
};

}  // namespace decode
