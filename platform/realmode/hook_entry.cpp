#include <stddef.h>

#include "platform/hooks.h"
#include "platform/transient.h"

// The entry stubs (hook_entry.S) read the Hook record at these offsets.
static_assert(offsetof(Hook, steps) == 0, "Hook layout");
static_assert(offsetof(Hook, busy) == 4, "Hook layout");
static_assert(offsetof(Hook, check) == 8, "Hook layout");
static_assert(offsetof(Hook, work) == 12, "Hook layout");
static_assert(offsetof(Hook, context) == 16, "Hook layout");
static_assert(offsetof(Hook, regionTop) == 20, "Hook layout");
static_assert(offsetof(Hook, checkRegionTop) == 22, "Hook layout");
static_assert(offsetof(Hook, previous) == 24, "Hook layout");
static_assert(offsetof(FarPtr, segment) == 0 && offsetof(FarPtr, offset) == 2, "FarPtr layout");
static_assert(offsetof(Hook, savedSs) == 28, "Hook layout");
static_assert(offsetof(Hook, savedEsp) == 32, "Hook layout");

constexpr uint8_t kHookEntries = 8;

extern "C" {
extern uint8_t __stack_top[];  // the linker's: the top of the resident stack
extern const uint16_t kovrin_hook_entries[kHookEntries];
extern Hook* kovrin_hook_slots[kHookEntries];
}

// A slot is never given up, so the bound ones come first: the hook's own
// slot, if it has one, comes before the first free one.
FarPtr HookEntryAddress(Hook& hook) {
    uint8_t i = 0;
    while (i < kHookEntries && kovrin_hook_slots[i] != &hook && kovrin_hook_slots[i] != nullptr) ++i;
    if (i == kHookEntries) return FarPtr{0, 0};
    kovrin_hook_slots[i] = &hook;
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return FarPtr{segment, kovrin_hook_entries[i]};
}

TRANSIENT_CODE FarPtr CurrentStack() {
    uint16_t ss, sp;
    asm volatile("movw %%ss, %0\n\tmovw %%sp, %1" : "=r"(ss), "=r"(sp));
    return FarPtr{ss, sp};
}

TRANSIENT_CODE FarPtr ResidentStackTop() {
    uint16_t ss;
    asm volatile("movw %%ss, %0" : "=r"(ss));
    return FarPtr{ss, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__stack_top))};
}
