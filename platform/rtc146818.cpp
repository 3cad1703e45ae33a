#include "platform/rtc146818.h"

uint8_t ReadCmos(uint8_t reg) {
    const bool enabled = InterruptsEnabled();
    DisableInterrupts();
    OutPort8(kCmosIndex, reg);
    const uint8_t value = InPort8(kCmosData);
    if (enabled) EnableInterrupts();
    return value;
}

void WriteCmos(uint8_t reg, uint8_t value) {
    const bool enabled = InterruptsEnabled();
    DisableInterrupts();
    OutPort8(kCmosIndex, reg);
    OutPort8(kCmosData, value);
    if (enabled) EnableInterrupts();
}
