// Where the simulated PC keeps things in its 1 MB, shared by the sim's files.
#pragma once
#include <cstdint>

#include "platform/bda.h"

namespace sim {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint16_t kVideoSegment = 0xB800;

// The BIOS data area's fields are those of platform/bda.h.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// DOS's data: the swappable area begins with the critical-error flag, the
// InDOS byte follows it.
constexpr uint16_t kDosSegment = 0x0100;
constexpr uint16_t kCriticalErrorOffset = 0x0320;
constexpr uint16_t kInDosOffset = 0x0321;
constexpr uint16_t kDosHandlerOffset = 0x1000;

// The BIOS ROM: one synthetic entry point per vector.
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kBiosHandlerOffset = 0xE000;

// Conventional memory handed out to processes.
constexpr uint16_t kArenaStart = 0x0300;
constexpr uint16_t kArenaEnd = 0xA000;

}  // namespace sim
