/*
 * Opens and closes single interrupt lines by changing one bit of a controller's mask register and
 * keeping the other seven.
 */
#include "platform/pic8259.h"
#include "platform/transient.h"

static uint8_t LevelBit(uint8_t level) { return static_cast<uint8_t>(1u << level); }

TRANSIENT_CODE static void Unmask(uint16_t maskPort, uint8_t level) {
    // A clear bit lets the line through: mask FBh with level 0 becomes FAh.
    OutPort8(maskPort, static_cast<uint8_t>(InPort8(maskPort) & ~LevelBit(level)));
}

static void Mask(uint16_t maskPort, uint8_t level) {
    OutPort8(maskPort, static_cast<uint8_t>(InPort8(maskPort) | LevelBit(level)));
}

static uint8_t SpecificEoi(uint8_t level) { return static_cast<uint8_t>(kPicSpecificEoi + level); }

TRANSIENT_CODE void UnmaskIrq(uint8_t line) {
    if (line < kIrqSlaveFirst) {
        Unmask(kPicMasterMask, line);
        OutPort8(kPicMasterCommand, SpecificEoi(line));
    } else {
        const uint8_t level = static_cast<uint8_t>(line - kIrqSlaveFirst);
        Unmask(kPicSlaveMask, level);
        OutPort8(kPicSlaveCommand, SpecificEoi(level));
        // Slave requests reach the processor only through this master line.
        Unmask(kPicMasterMask, kIrqCascade);
    }
}

void MaskIrq(uint8_t line) {
    if (line < kIrqSlaveFirst) {
        Mask(kPicMasterMask, line);
    } else {
        Mask(kPicSlaveMask, static_cast<uint8_t>(line - kIrqSlaveFirst));
    }
}
