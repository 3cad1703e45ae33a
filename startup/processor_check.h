// The processor class: 0 for the 8086 family, 1 for the 80286, 2 for the
// 80386 and later.
#pragma once
#include "platform/types.h"

struct Program;

uint8_t FindProcessorClass();

// Refuses a processor below the 80286 (message, exit code 0), then decides
// whether the time-stamp counter is used: the result is PentiumTiming. Without
// a counter, TimingSource Auto becomes Time and Pentium becomes RTC.
bool CheckProcessor(Program& program);
// Does the processor have a time-stamp counter? Class 2 only: the EFLAGS ID
// bit test, then CPUID leaf 1, EDX bit 4.
bool HasTimeStampCounter(uint8_t processorClass);
