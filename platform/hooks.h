// Interrupt hooks: how a hooked interrupt reaches the program's C++ work.
// Each hook is described once, as data; the DOS build's entry stubs and the
// simulated PC both follow the description, so the order of the steps has
// one home:
//   1. save all registers; DS = ES = the program's data segment;
//   2. `check`, if given, on its own stack: true ends the interrupt at once,
//      with kHookCheckPassesOn by passing it straight on to `previous` with
//      the registers as they were at entry (its iret returns to the
//      interrupted code; nothing of the hook runs after it);
//   3. the pre-step: end of interrupt, and/or the previous handler called as
//      an interrupt with the registers as they were at entry (DS excepted);
//   4. interrupts off; test and set `*busy`: when it was set, skip to 6;
//   5. switch to the hook's stack region, call `work`, switch back, clear
//      `*busy`;
//   6. restore the registers; with kHookRaise61After raise int 61h and
//      return its flags to the interrupted code; return from the interrupt.
#pragma once
#include "platform/far.h"

constexpr uint8_t kHookCallPreviousFirst = 0x01;
constexpr uint8_t kHookEndOfInterrupt = 0x02;       // non-specific EOI to the master PIC
constexpr uint8_t kHookEndOfInterruptSlave = 0x04;  // ... to the slave first, then the master
constexpr uint8_t kHookRaise61After = 0x08;
constexpr uint8_t kHookCheckPassesOn = 0x10;

struct Hook {
    // The description, complete before the vector points at the hook.
    uint8_t steps;
    volatile uint8_t* busy;
    bool (*check)(void* context);  // may be null
    void (*work)(void* context);
    void* context;
    uint16_t regionTop;       // top of the work's stack region (offset in the program's data segment)
    uint16_t checkRegionTop;  // top of the check's stack region
    FarPtr previous;          // the handler called by kHookCallPreviousFirst
    // Kept by the entry while the work runs: the interrupted stack (the
    // check keeps it on its own stack, as the work may be what it
    // interrupted).
    uint16_t savedSs;
    uint32_t savedEsp;
};

// Offset in the program's data segment of the top of a stack array, for
// regionTop or checkRegionTop; the entry stubs switch SS to that segment.
inline uint16_t StackTop(uint8_t* stack, uint16_t size) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(stack + size) & ~static_cast<uintptr_t>(3));
}

// The address to put into the hook's vector; binds `hook` to an entry of its
// own (the same one again for the same hook). A null address when every
// entry is taken.
FarPtr HookEntryAddress(Hook& hook);

// The stack of the code running now (SS:SP); the installation takes
// HandlerStackTop from it.
FarPtr CurrentStack();
