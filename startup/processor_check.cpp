#include "startup/processor_check.h"

#include "platform/cpu.h"

// FLAGS bits 12-15 are stuck at 1 on the 8086 and at 0 on the 80286 in real
// mode; on the 80386 they can be written.
uint8_t FindProcessorClass() {
    const uint16_t kHighBits = 0xF000;
    uint16_t original = ReadFlags();
    WriteFlags(static_cast<uint16_t>(original & ~kHighBits));
    bool stuckAtOne = (ReadFlags() & kHighBits) == kHighBits;
    uint8_t processorClass = 2;
    if (stuckAtOne) {
        processorClass = 0;
    } else {
        WriteFlags(static_cast<uint16_t>(original | kHighBits));
        if ((ReadFlags() & kHighBits) == 0) processorClass = 1;
    }
    WriteFlags(original);
    return processorClass;
}
