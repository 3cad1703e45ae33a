#include "platform/pit8254.h"

#include "platform/guards.h"

PitReading ReadBackChannel0() {
    InterruptsOff off;
    OutPort8(kPitControl, kPitReadBack | kPitReadBackChannel0);
    const uint8_t status = InPort8(kPitChannel0);
    const uint8_t low = InPort8(kPitChannel0);
    const uint8_t high = InPort8(kPitChannel0);
    return PitReading{status, static_cast<uint16_t>(low | (high << 8))};
}

void ProgramPitChannel(uint8_t channel, uint8_t mode, uint16_t count) {
    const uint16_t port = static_cast<uint16_t>(kPitChannel0 + channel);
    OutPort8(kPitControl, static_cast<uint8_t>((channel << kPitChannelShift) | kPitAccessLowThenHigh |
                                               (mode << kPitModeShift)));
    OutPort8(port, static_cast<uint8_t>(count));
    OutPort8(port, static_cast<uint8_t>(count >> 8));
}
