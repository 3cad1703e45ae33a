// Far memory through FS; FS is saved and restored around each access so no
// caller depends on its value.
#include "platform/far.h"

uint8_t ReadFar8(FarPtr p) {
    uint8_t value;
    uint16_t saved;
    asm volatile("movw %%fs, %1\n\tmovw %w2, %%fs\n\tmovb %%fs:(%3), %0\n\tmovw %1, %%fs"
                 : "=q"(value), "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return value;
}

uint16_t ReadFar16(FarPtr p) {
    uint16_t value;
    uint16_t saved;
    asm volatile("movw %%fs, %1\n\tmovw %w2, %%fs\n\tmovw %%fs:(%3), %0\n\tmovw %1, %%fs"
                 : "=r"(value), "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return value;
}

uint32_t ReadFar32(FarPtr p) {
    uint32_t value;
    uint16_t saved;
    asm volatile("movw %%fs, %1\n\tmovw %w2, %%fs\n\tmovl %%fs:(%3), %0\n\tmovw %1, %%fs"
                 : "=r"(value), "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return value;
}

void WriteFar8(FarPtr p, uint8_t value) {
    uint16_t saved;
    asm volatile("movw %%fs, %0\n\tmovw %w1, %%fs\n\tmovb %3, %%fs:(%2)\n\tmovw %0, %%fs"
                 : "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "q"(value)
                 : "memory");
}

void WriteFar16(FarPtr p, uint16_t value) {
    uint16_t saved;
    asm volatile("movw %%fs, %0\n\tmovw %w1, %%fs\n\tmovw %3, %%fs:(%2)\n\tmovw %0, %%fs"
                 : "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "r"(value)
                 : "memory");
}

void WriteFar32(FarPtr p, uint32_t value) {
    uint16_t saved;
    asm volatile("movw %%fs, %0\n\tmovw %w1, %%fs\n\tmovl %3, %%fs:(%2)\n\tmovw %0, %%fs"
                 : "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "r"(value)
                 : "memory");
}

// The string move reads DS:SI and writes ES:DI; the far side's segment
// register is switched for the move only.
void CopyFromFar(void* destination, FarPtr source, uint16_t count) {
    uint32_t si = source.offset;
    uint32_t cx = count;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+D"(destination), "+S"(si), "+c"(cx)
                 : "r"(source.segment)
                 : "memory");
}

void CopyToFar(FarPtr destination, const void* source, uint16_t count) {
    uint32_t di = destination.offset;
    uint32_t cx = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+D"(di), "+S"(source), "+c"(cx)
                 : "r"(destination.segment)
                 : "memory");
}
