/*
 * Pairs the near addresses of the interrupt handlers with the running code segment to form far
 * addresses, and reads and clears the break flag.
 */
#include "platform/handlers.h"
#include "platform/transient.h"

extern "C" {
void kovrin_break_handler();
void kovrin_failing_critical_error_handler();
void kovrin_ignoring_break_handler();
// Volatile, so that each BreakPending reads memory again.
extern volatile uint8_t kovrin_break_flag;
}

static FarPtr CodeAddress(void (*handler)()) {
    uint16_t segment;
    // The load segment is known only at run time, so it is taken from CS.
    asm("movw %%cs, %0" : "=r"(segment));
    return FarPtr{segment, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler))};
}

TRANSIENT_CODE FarPtr BreakHandlerAddress() { return CodeAddress(kovrin_break_handler); }
TRANSIENT_CODE bool BreakPending() { return kovrin_break_flag != 0; }
TRANSIENT_CODE void ClearBreak() { kovrin_break_flag = 0; }
FarPtr FailingCriticalErrorHandlerAddress() { return CodeAddress(kovrin_failing_critical_error_handler); }
FarPtr IgnoringBreakHandlerAddress() { return CodeAddress(kovrin_ignoring_break_handler); }
