// Where the simulated PC keeps things in its 1 MB, shared by the sim's files.
#pragma once
#include <cstdint>

namespace sim {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint16_t kBdaSeg = 0x0040;
constexpr uint16_t kVideoSegment = 0xB800;

// BIOS data area offsets.
constexpr uint16_t kBdaKeyFlags = 0x17;
constexpr uint16_t kBdaKeyHead = 0x1A;
constexpr uint16_t kBdaKeyTail = 0x1C;
constexpr uint16_t kBdaKeyBufferStart = 0x1E;
constexpr uint16_t kBdaKeyBufferEnd = 0x3E;
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;
constexpr uint16_t kBdaPageSize = 0x4C;
constexpr uint16_t kBdaCursor = 0x50;  // page 0: column, row
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaCrtcBase = 0x63;
constexpr uint16_t kBdaTicks = 0x6C;
constexpr uint16_t kBdaMidnight = 0x70;
constexpr uint16_t kBdaBreak = 0x71;
constexpr uint16_t kBdaResetFlag = 0x72;
constexpr uint16_t kBdaKeyBufferStartPtr = 0x80;
constexpr uint16_t kBdaKeyBufferEndPtr = 0x82;
constexpr uint16_t kBdaRows = 0x84;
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
