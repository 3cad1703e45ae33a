// The keyboard hook's own work: the two learning hot keys, and between them
// the recording of every typed key, with the timer ticks before it, as the
// steps of a new Action. The keys of the action reach the foreground program
// as usual; the hot keys do not.
#pragma once
#include "platform/types.h"

struct Program;

struct KeyboardState {
    // The keyboard buffer's tail as the event found it, noted before the
    // previous handler ran: the slot where that handler stores the event's
    // key word. kNoKeySlot once the work has taken it.
    volatile uint16_t tailBefore;
    uint32_t PreviousKeyTicks;  // tick count at the previous recorded key, or at the end of the start tone
};

constexpr uint16_t kNoKeySlot = 0xFFFF;

// The hook's check, before the previous handler: answers a removal request
// first (true: the copy is gone), then notes the buffer's tail.
bool KeyboardHookCheck(Program& program);

// Run by the keyboard hook's entry on its region, KeyboardBusy set,
// interrupts disabled.
void KeyboardHookWork(Program& program);

// The two as the hook's entry calls them. Their adapters are made here, in
// resident code: made in the installation they would be given back with it.
extern bool (*const kKeyboardHookCheckEntry)(void* context);
extern void (*const kKeyboardHookWorkEntry)(void* context);
