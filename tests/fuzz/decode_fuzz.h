// kovrin-decode's readers on an input in memory, each burst formed into a
// code by the program's code forming, as the tool does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ir/code_forming.h"
#include "ir/pulse_buffer.h"
#include "ir/service_log.h"
#include "platform/real.h"
#include "tools/kovrin-decode/bursts.h"
#include "tools/kovrin-decode/input.h"

namespace fuzz {

// Holds what FormIrCode works on, so one set of buffers can serve many bursts. The decoder state
// carries over from burst to burst until it is reset.
struct Forming {
    Forming() {
        ResetDecoderState(*state);
        InitServiceLogDisabled(*log);
    }
    void Form(const std::vector<decode::Change>& changes, bool counts, uint64_t hz) {
        // The first change is the zero of time and the last index is size - 1, so at least one
        // change is needed.
        if (changes.empty()) return;
        for (size_t i = 0; i < changes.size(); ++i) {
            const int64_t us = changes[i].us - changes[0].us;
            // Stamps are timer counts at hz if counts is set, otherwise plain microseconds, for
            // which the caller passes hz as 1000000. A pulse is stored as level 0, a space as
            // 0x10.
            StorePulse(*pulses, static_cast<int16_t>(i), changes[i].pulse ? 0 : 0x10, counts ? decode::Stamp(us, hz) : us);
        }
        pulses->LastEdgeIndex = static_cast<int16_t>(changes.size() - 1);
        FormIrCode(*pulses, *state, RealFromUint64(hz), *work, *log);
    }
    std::unique_ptr<PulseBuffer> pulses = std::make_unique<PulseBuffer>();
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    std::unique_ptr<CodeFormingWork> work = std::make_unique<CodeFormingWork>();
    std::unique_ptr<ServiceLog> log = std::make_unique<ServiceLog>();
};

inline void DecodeInput(const uint8_t* data, size_t size, bool serviceLog) {
    static Forming forming;
    // The static object outlives the input, so the state is reset here to keep one input's codes
    // from affecting the next.
    ResetDecoderState(*forming.state);
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return;  // fmemopen refuses an empty buffer
    decode::ByteSource source(file);
    decode::InputError error{0, ""};
    if (serviceLog) {
        decode::ReadServiceLog(source, [](const decode::LogEntry& entry) { forming.Form(entry.changes, false, 1000000); },
                               error);
    } else {
        // The cutter and the forming must be given the same clock rate, here that of the PC timer.
        decode::BurstCutter cutter(1193180, [](const std::vector<decode::Change>& burst) { forming.Form(burst, true, 1193180); });
        decode::ReadMode2(source, [&](const decode::Change& change) { cutter.Add(change); }, error);
        cutter.Finish();
    }
    std::fclose(file);
}

}  // namespace fuzz
