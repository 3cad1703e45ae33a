// Interrupt vectors and calling interrupt handlers.
#pragma once
#include "platform/far.h"

// DOS functions 35h and 25h.
FarPtr GetVector(uint8_t number);
void SetVector(uint8_t number, FarPtr handler);

// Raises a software interrupt (`int n`) with all registers preserved; used
// for the keyboard interrupt 09h of the removal request and of playback.
void RaiseInterrupt(uint8_t number);

// Calls a handler as an interrupt would (flags pushed, far call), so that
// its `iret` returns here.
void CallInterrupt(FarPtr handler);
