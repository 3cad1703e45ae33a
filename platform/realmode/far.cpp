// Far memory through FS; FS is saved and restored around each access so no
// caller depends on its value.
#include "platform/far.h"
#include "platform/transient.h"

// The operand size of the move follows the register chosen for `value`.
template <class T>
T ReadFar(FarPtr p) {
    T value;
    uint16_t saved;
    asm volatile("movw %%fs, %1\n\tmovw %w2, %%fs\n\tmov %%fs:(%3), %0\n\tmovw %1, %%fs"
                 : "=q"(value), "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return value;
}

template <class T>
void WriteFar(FarPtr p, T value) {
    uint16_t saved;
    asm volatile("movw %%fs, %0\n\tmovw %w1, %%fs\n\tmov %3, %%fs:(%2)\n\tmovw %0, %%fs"
                 : "=&r"(saved)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "q"(value)
                 : "memory");
}

template uint8_t ReadFar<uint8_t>(FarPtr p);
template uint16_t ReadFar<uint16_t>(FarPtr p);
template uint32_t ReadFar<uint32_t>(FarPtr p);
template void WriteFar<uint8_t>(FarPtr p, uint8_t value);
template void WriteFar<uint16_t>(FarPtr p, uint16_t value);
template void WriteFar<uint32_t>(FarPtr p, uint32_t value);

// The string move reads DS:SI and writes ES:DI; the far side's segment
// register is switched for the move only.
TRANSIENT_CODE void CopyFromFar(void* destination, FarPtr source, uint16_t count) {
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
