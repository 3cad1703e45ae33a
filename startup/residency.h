// Residency: going resident with "-r", and the new start's side of the
// handshake that makes a resident copy take itself out of memory
// (resident/removal.h has the copy's side).
#pragma once
#include "platform/far.h"
#include "platform/types.h"

struct Program;

// The exit code of a start that leaves a copy in memory because it cannot
// be removed ("-u", and "-r" or "-d", which then install nothing).
constexpr uint8_t kExitRemovalRefused = 1;

enum class RemovalOutcome : uint8_t { NoneFound, Removed, Refused };

struct Residency {
    // The vector table as the start found it: before going resident every
    // vector that changed since is set back, apart from the copy's hooks.
    FarPtr vectorsAtStart[256];
};

// Taken first at start, before anything takes over a vector.
void TakeVectorSnapshot(Program& program);

// Asks a resident copy to remove itself and tells what happened. With
// `reporting` the outcome is written as a report; a refusal is written in
// any case.
RemovalOutcome RequestRemoval(Program& program, bool reporting);

// "-r" after the installation, interrupts still disabled: the "running"
// report, every other vector set back as the start found it, the
// environment given back, then terminate and stay resident with only the
// resident part of the image.
[[noreturn]] void GoResident(Program& program);
