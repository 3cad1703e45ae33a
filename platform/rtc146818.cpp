/*
 * Reaches a CMOS register by selecting its number, then accessing the data port.
 */
#include "platform/rtc146818.h"

#include "platform/guards.h"

uint8_t ReadCmos(uint8_t reg) {
    InterruptsOff off;
    OutPort8(kCmosIndex, reg);
    return InPort8(kCmosData);
}

void WriteCmos(uint8_t reg, uint8_t value) {
    InterruptsOff off;
    OutPort8(kCmosIndex, reg);
    OutPort8(kCmosData, value);
}
