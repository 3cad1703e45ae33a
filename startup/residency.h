// Residency: going resident with "-r", and the handshake by which a new
// start makes a resident copy take itself out of memory. The new start
// borrows the BIOS's reset-flag word as a mailbox, writes the request value
// and raises int 09h; the resident copy's keyboard hook answers before it
// does anything else.
#pragma once
#include "platform/far.h"
#include "platform/types.h"

struct Program;

// The handshake values, the same in every copy. None of them is one of the
// values a BIOS gives the reset-flag word meaning (0000h, 1234h, 4321h,
// 5678h, 9ABCh, ABCDh), so a reset during a request finds nothing it acts on.
constexpr uint16_t kRemovalRequest = 0x4B52;
constexpr uint16_t kRemovalDone = 0x4B44;
// The copy cannot go: another program hooked one of its vectors after it.
constexpr uint16_t kRemovalRefused = 0x4B46;

// The exit code of a start that leaves a copy in memory because it cannot
// be removed ("-u", and "-r" or "-d", which then install nothing).
constexpr uint8_t kExitRemovalRefused = 1;

enum class RemovalOutcome : uint8_t { NoneFound, Removed, Refused };

struct Residency {
    // The vector table as the start found it: before going resident every
    // vector that changed since is set back, apart from the copy's hooks.
    FarPtr vectorsAtStart[256];
    // The keyboard hook's removal test runs here, before the hook's busy
    // test, so it can take nothing of the other stacks.
    alignas(4) uint8_t checkStack[512];
};

// Taken first at start, before anything takes over a vector.
void TakeVectorSnapshot(Program& program);

// The new start's side: asks a resident copy to remove itself and tells
// what happened. With `reporting` the outcome is written as a report; a
// refusal is written in any case.
RemovalOutcome RequestRemoval(Program& program, bool reporting);

// The resident copy's side, the keyboard hook's check: on a request, when
// every vector of the copy still points at it, takes the copy out (true: the
// interrupt goes straight on to the previous keyboard handler); otherwise
// answers with the refusal and lets the hook go on as for any interrupt.
bool KeyboardRemovalCheck(void* context);

// Sets back the serial port, the real-time clock and the vectors 28h, 61h,
// 09h and 08h, releases the environment (when still held) and, as the last
// DOS call, the program's block, then writes the answer. Everything that
// runs after it in the copy sees Removed set and touches nothing.
void RemoveHooks(Program& program);

// "-r" after the installation, interrupts still disabled: the "running"
// report, every other vector set back as the start found it, the
// environment given back, then terminate and stay resident.
[[noreturn]] void GoResident(Program& program);
