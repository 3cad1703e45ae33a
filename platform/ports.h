// I/O ports and the processor's interrupt flag.
#pragma once
#include "platform/types.h"

uint8_t InPort8(uint16_t port);
void OutPort8(uint16_t port, uint8_t value);

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

// Waits until something may have changed: `sti; hlt` on a PC, the next event
// in the simulated PC. Every wait loop calls it so that neither build spins on
// a value the compiler keeps in a register. Leaves interrupts enabled.
void WaitForInterrupt();
