/*
 * Changes gather in one burst until Add meets one that cannot join, which then starts the next
 * burst. The last burst goes out only if the caller ends with Finish.
 */
#include "tools/kovrin-decode/bursts.h"

#include <utility>

#include "ir/capture.h"
#include "ir/pulse_buffer.h"
#include "platform/real.h"

namespace decode {

namespace {
const int kChangesBeforeGapRule = 10;
}

int64_t Stamp(int64_t us, uint64_t hz) {
    const __int128 product = static_cast<__int128>(us) * static_cast<__int128>(hz);
    __int128 quotient = product / 1000000;
    // Division truncates toward zero, so a negative remainder takes one off: -1 us at 1500000 Hz
    // is -1.5, giving -2.
    if (product % 1000000 != 0 && product < 0) --quotient;
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(quotient);
}

BurstCutter::BurstCutter(uint64_t hz, BurstSink sink) : hz_(hz), sink_(std::move(sink)) {
    CaptureState capture{};
    SetCaptureTimeouts(capture, RealFromUint64(hz));
    firstEdgeTimeout_ = capture.FirstEdgeTimeout;
    gapTimeout_ = capture.GapTimeout;
    burst_.reserve(kPulseBufferSize);
}

void BurstCutter::Add(const Change& change) {
    if (!burst_.empty()) {
        // Stamps are floored from the burst's first change, so a gap between two can be one count
        // off the gap converted alone.
        const int64_t stamp = Stamp(change.us - burst_.front().us, hz_);
        const size_t stored = burst_.size();
        const bool ends = stored >= static_cast<size_t>(kPulseBufferSize) ||
                          (stored < kChangesBeforeGapRule && stamp > firstEdgeTimeout_) ||
                          (stored >= kChangesBeforeGapRule && stamp - lastStamp_ > gapTimeout_);
        if (ends) Finish();
        if (!ends) lastStamp_ = stamp;
    }
    if (burst_.empty()) lastStamp_ = 0;
    burst_.push_back(change);
}

void BurstCutter::Finish() {
    if (burst_.empty()) return;
    // The sink sees burst_ itself, emptied next, so it must copy what it keeps.
    sink_(burst_);
    burst_.clear();
}

}  // namespace decode
