// Interrupt hooks: how a hooked interrupt reaches the program's C++ work.
// Each hook is described once, as data; the DOS build's entry stubs and the
// simulated PC both follow the description, so the order of the steps has
// one home:
//   1. save all registers; DS = ES = the program's data segment;
//   2. `check`, if given, on its own stack: true ends the interrupt at once,
//      with kHookCheckPassesOn by passing it straight on to `previous` with
//      the registers as they were at entry (its iret returns to the
//      interrupted code; nothing of the hook runs after it);
//   3. with kHookCallPreviousFirst, the previous handler called as an
//      interrupt with the registers as they were at entry (DS excepted); a
//      hook that ends its interrupt at the controller does so in its check;
//   4. interrupts off; test and set `*busy`: when it was set, skip to 6;
//   5. switch to the hook's stack region, call `work`, switch back, clear
//      `*busy`;
//   6. restore the registers; with kHookRaise61After raise int 61h and
//      return its flags to the interrupted code; return from the interrupt.
#pragma once
#include "platform/far.h"

constexpr uint8_t kHookCallPreviousFirst = 0x01;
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

// The top of a region that hangs `distance` bytes below a stack pointer.
inline uint16_t RegionBelow(FarPtr stack, uint16_t distance) {
    return static_cast<uint16_t>(stack.offset - distance);
}

// The entry hands the check and the work the context as an untyped
// pointer; these adapters let them be functions of the context's own type,
// so that the conversion has this one home. An adapter lies where it is
// first named: name it in resident code for a hook of a resident copy, as
// transient code is given back at going resident.
template <class Context, bool (*Check)(Context&)>
bool HookCheck(void* context) {
    return Check(*static_cast<Context*>(context));
}
template <class Context, void (*Work)(Context&)>
void HookWork(void* context) {
    Work(*static_cast<Context*>(context));
}

// Fills the whole description of a hook; `check` may be null.
inline void DescribeHook(Hook& hook, uint8_t steps, volatile uint8_t* busy, bool (*check)(void*), void (*work)(void*),
                         void* context, uint16_t regionTop, uint16_t checkRegionTop, FarPtr previous) {
    hook.steps = steps;
    hook.busy = busy;
    hook.check = check;
    hook.work = work;
    hook.context = context;
    hook.regionTop = regionTop;
    hook.checkRegionTop = checkRegionTop;
    hook.previous = previous;
}

// The address to put into the hook's vector; binds `hook` to an entry of its
// own (the same one again for the same hook). A null address when every
// entry is taken.
FarPtr HookEntryAddress(Hook& hook);

// The stack of the code running now (SS:SP).
FarPtr CurrentStack();
// The top of the stack that the hooks' regions hang below (HandlerStackTop):
// a fixed place in the program's data segment, which a resident copy keeps,
// apart from the stack the start-up runs on.
FarPtr ResidentStackTop();
