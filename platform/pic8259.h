// The PC/AT pair of 8259A interrupt controllers: ports, commands, the lines
// the program uses, and the operations it repeats on them.
#pragma once
#include "platform/ports.h"

constexpr uint16_t kPicMasterCommand = 0x20, kPicMasterMask = 0x21, kPicSlaveCommand = 0xA0, kPicSlaveMask = 0xA1;

// OCW2 end-of-interrupt commands; the specific one takes the level in its
// low three bits.
constexpr uint8_t kPicNonSpecificEoi = 0x20, kPicSpecificEoi = 0x60;

// Request lines 0-7 on the master, 8-15 on the slave, whose output is the
// master's line 2.
constexpr uint8_t kIrqTimer = 0, kIrqKeyboard = 1, kIrqCascade = 2, kIrqRtc = 8;
constexpr uint8_t kIrqSlaveFirst = 8;

// The vectors a BIOS gives the lines: 08h + n on the master, 70h + (n - 8)
// on the slave.
constexpr uint8_t kPicMasterVectorBase = 0x08, kPicSlaveVectorBase = 0x70;
constexpr uint8_t IrqVector(uint8_t line) {
    return line < kIrqSlaveFirst ? static_cast<uint8_t>(kPicMasterVectorBase + line)
                                 : static_cast<uint8_t>(kPicSlaveVectorBase + line - kIrqSlaveFirst);
}

// Clears the line's mask bit (and the cascade's, for a slave line) by
// read-AND-write, and ends any stale in-service state of the line with a
// specific end of interrupt.
void UnmaskIrq(uint8_t line);
// Sets the line's mask bit by read-OR-write; the cascade stays as it is, for
// the slave's other lines.
void MaskIrq(uint8_t line);
// A specific end of interrupt for the line; a slave line ends the cascade
// level on the master first. In line: the hardware hooks' checks run it on
// every interrupt.
inline void SpecificEndOfInterrupt(uint8_t line) {
    if (line < kIrqSlaveFirst) {
        OutPort8(kPicMasterCommand, static_cast<uint8_t>(kPicSpecificEoi + line));
    } else {
        OutPort8(kPicMasterCommand, static_cast<uint8_t>(kPicSpecificEoi + kIrqCascade));
        OutPort8(kPicSlaveCommand, static_cast<uint8_t>(kPicSpecificEoi + line - kIrqSlaveFirst));
    }
}
