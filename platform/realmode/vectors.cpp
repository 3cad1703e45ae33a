// Interrupt vectors through DOS, and calls into interrupt handlers with the
// 16-bit frame that their iret expects.
#include "platform/vectors.h"
#include "platform/realmode/service_call.h"

FarPtr GetVector(uint8_t number) {
    ServiceRegisters r(static_cast<uint16_t>(0x3500 | number));
    return CallServiceForEsBx<kDosService>(r);
}

void SetVector(uint8_t number, FarPtr handler) {
    ServiceRegisters r(static_cast<uint16_t>(0x2500 | number), 0, 0, handler.offset);
    CallServiceWithDs<kDosService>(r, handler.segment);
}

// Emulates `int`: flags pushed, interrupts and tracing off, far call. The
// handler may change any register, so all of them are kept around the call.
void CallInterrupt(FarPtr handler) {
    uint32_t target = (static_cast<uint32_t>(handler.segment) << 16) | handler.offset;
    asm volatile(
        "pushal\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "pushw %%gs\n\t"
        "pushl %0\n\t"          // the target, addressed through BP below
        "movw %%sp, %%bp\n\t"
        "pushfw\n\t"
        "cli\n\t"
        "lcallw *%%ss:(%%bp)\n\t"
        "addw $4, %%sp\n\t"
        "popw %%gs\n\t"
        "popw %%fs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popal"
        :
        : "r"(target)
        : "memory", "cc");
}

// `int n` goes through the vector table at 0000:0000: the same as a call of
// the handler there.
void RaiseInterrupt(uint8_t number) {
    uint32_t vector = ReadFar32(FarPtr{0, static_cast<uint16_t>(number * 4)});
    CallInterrupt(FarPtr{static_cast<uint16_t>(vector >> 16), static_cast<uint16_t>(vector)});
}
