// The resident copy's side of the removal handshake: a new start writes the
// request value into the BIOS's reset-flag word and raises int 09h, and the
// copy's keyboard hook answers before it does anything else.
#pragma once
#include "platform/hooks.h"
#include "platform/types.h"

struct Program;

// The handshake values, the same in every copy. None of them is one of the
// values a BIOS gives the reset-flag word meaning (0000h, 1234h, 4321h,
// 5678h, 9ABCh, ABCDh), so a reset during a request finds nothing it acts on.
constexpr uint16_t kRemovalRequest = 0x4B52;
constexpr uint16_t kRemovalDone = 0x4B44;
// The copy cannot go: another program hooked one of its vectors after it.
constexpr uint16_t kRemovalRefused = 0x4B46;

struct Removal {
    // The keyboard hook's removal test runs here, before the hook's busy
    // test, so it can take nothing of the other stacks. The removal itself
    // was measured at up to 150 bytes in DOSBox, whose DOS pushes nothing on
    // its caller's stack; a real DOS pushes the interrupt's frame and the
    // nine registers it saves (24 bytes) before it switches to a stack of
    // its own. The size is those 174 bytes and a fifth more, for handlers
    // chained on int 21h before DOS, rounded up to 16.
    alignas(4) uint8_t checkStack[224];
};

// A vector that points into the copy while it is installed, and the hook
// whose entry it holds.
struct OwnVector {
    uint8_t number;
    Hook* hook;
};
constexpr uint8_t kOwnVectorsMax = 5;

// Exactly the vectors that point into the copy: 08h, 09h, 28h, the serial
// port's and, with RTC timing, 70h. Returns their count.
uint8_t OwnVectors(Program& program, OwnVector* own);

// The keyboard hook's check: on a request, when every vector of the copy
// still points at it, takes the copy out (true: the interrupt goes straight
// on to the previous keyboard handler); otherwise answers with the refusal
// and lets the hook go on as for any interrupt.
bool KeyboardRemovalCheck(Program& program);

// Sets back the serial port, the real-time clock and the vectors 28h, 61h,
// 09h and 08h, releases the environment (when still held) and, as the last
// DOS call, the program's block, then writes the answer. Everything that
// runs after it in the copy sees Removed set and touches nothing.
void RemoveHooks(Program& program);

// Gives the environment block at PSP:2Ch back, once: the copy keeps nothing
// of it (argument 0 was read at start).
void FreeEnvironment(uint16_t psp);
