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
    // The entry's first step runs here, before the busy test, apart from
    // every other stack.
    alignas(4) uint8_t checkStack[256];
};

constexpr uint16_t kNoKeySlot = 0xFFFF;

// The hook's step before the previous handler: notes the buffer's tail.
// False: the interrupt goes on.
bool NoteKeyboardTail(void* context);

// Run by the keyboard hook's entry on its region, KeyboardBusy set,
// interrupts disabled (context: the Program).
void KeyboardHookWork(void* context);
