#include "startup/processor_check.h"

#include "platform/console.h"
#include "platform/cpu.h"
#include "startup/console_texts.h"
#include "startup/program.h"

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

bool HasTimeStampCounter(uint8_t processorClass) {
    if (processorClass < 2) return false;
    // The ID bit of EFLAGS can be changed only where CPUID exists.
    const uint32_t kIdBit = 0x200000;
    const uint32_t original = ReadEflags();
    WriteEflags(original ^ kIdBit);
    const bool hasCpuid = ((ReadEflags() ^ original) & kIdBit) != 0;
    WriteEflags(original);
    if (!hasCpuid) return false;
    Cpuid(0);
    return (Cpuid(1).edx & 0x10) != 0;
}

bool CheckProcessor(Program& program) {
    Console& console = program.console;
    if (program.ProcessorClass == 0) RefuseStart(console, "Minimum requirement is 286 processor!");
    uint8_t& source = program.config.TimingSource;
    if (source == kTimingTime || source == kTimingRtc) return false;
    if (HasTimeStampCounter(program.ProcessorClass)) return true;
    source = source == kTimingAuto ? kTimingTime : kTimingRtc;
    return false;
}
