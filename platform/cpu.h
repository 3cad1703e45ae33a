// Processor identification and the time-stamp counter.
#pragma once
#include "platform/types.h"

// The 16-bit FLAGS register, for the 8086/286/386 class test.
uint16_t ReadFlags();
void WriteFlags(uint16_t flags);

// The 32-bit EFLAGS register (386 and later only), for the CPUID test.
uint32_t ReadEflags();
void WriteEflags(uint32_t eflags);

struct CpuidResult {
    uint32_t eax, ebx, ecx, edx;
};
CpuidResult Cpuid(uint32_t leaf);

// The read-time-stamp-counter instruction, registers and flags preserved.
uint64_t ReadTimeStampCounter();
