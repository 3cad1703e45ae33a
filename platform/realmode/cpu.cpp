// Processor identification on a real-mode PC (386 or later: the entry stub
// has refused anything older before any of this runs).
#include "platform/cpu.h"
#include "platform/transient.h"

TRANSIENT_CODE uint16_t ReadFlags() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return flags;
}

TRANSIENT_CODE void WriteFlags(uint16_t flags) {
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "cc", "memory");
}

TRANSIENT_CODE uint32_t ReadEflags() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return flags;
}

TRANSIENT_CODE void WriteEflags(uint32_t flags) {
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "cc", "memory");
}

TRANSIENT_CODE CpuidResult Cpuid(uint32_t leaf) {
    CpuidResult result;
    asm volatile("cpuid" : "=a"(result.eax), "=b"(result.ebx), "=c"(result.ecx), "=d"(result.edx) : "a"(leaf), "c"(0));
    return result;
}

uint64_t ReadTimeStampCounter() {
    uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return (static_cast<uint64_t>(high) << 32) | low;
}
