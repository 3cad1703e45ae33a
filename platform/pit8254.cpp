/*
 * Loads a timer channel; the control word goes first, as it announces the byte order. Channel 2 in
 * mode 3 gives B6h.
 */
#include "platform/pit8254.h"

void ProgramPitChannel(uint8_t channel, uint8_t mode, uint16_t count) {
    const uint16_t port = static_cast<uint16_t>(kPitChannel0 + channel);
    OutPort8(kPitControl, static_cast<uint8_t>((channel << kPitChannelShift) | kPitAccessLowThenHigh |
                                               (mode << kPitModeShift)));
    OutPort8(port, static_cast<uint8_t>(count));
    OutPort8(port, static_cast<uint8_t>(count >> 8));
}
