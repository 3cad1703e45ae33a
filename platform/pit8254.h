// The 8254 programmable interval timer: ports, control words, the read-back
// status, and the operations the program repeats on it.
#pragma once
#include "platform/guards.h"
#include "platform/ports.h"

constexpr uint32_t kPitHz = 1193180;  // input clock of every channel

constexpr uint16_t kPitChannel0 = 0x40, kPitChannel2 = 0x42, kPitControl = 0x43;

// Control word: channel in bits 7-6 (3 selects the read-back command), access
// in bits 5-4, mode in bits 3-1, BCD in bit 0.
constexpr uint8_t kPitChannelShift = 6, kPitModeShift = 1;
constexpr uint8_t kPitReadBack = 0xC0;
constexpr uint8_t kPitAccessLatch = 0x00, kPitAccessLowThenHigh = 0x30;
constexpr uint8_t kPitBcd = 0x01;
constexpr uint8_t kPitRateGenerator = 2, kPitSquareWave = 3;  // modes

// Read-back command: bit 5 clear latches the count, bit 4 clear the status;
// bits 1-3 select channels 0-2.
constexpr uint8_t kPitReadBackNoCount = 0x20, kPitReadBackNoStatus = 0x10, kPitReadBackChannel0 = 0x02;

// Read-back status: bit 7 the OUT pin, bit 6 null count, bits 5-4 access,
// bits 3-1 mode, bit 0 BCD.
constexpr uint8_t kPitStatusOut = 0x80, kPitStatusNullCount = 0x40;

// Mode 3 (and its alias 7) counts down by two, twice per period.
inline bool PitSquareWaveStatus(uint8_t status) { return (status & 0x06) == 0x06; }

struct PitReading {
    uint8_t status;
    uint16_t count;
};

// One read-back of channel 0's count and status. Interrupts are held off so
// that no handler's own read-back comes between the command and the reads.
// In line: the system-timer stamp of every captured edge takes one.
inline PitReading ReadBackChannel0() {
    InterruptsOff off;
    OutPort8(kPitControl, kPitReadBack | kPitReadBackChannel0);
    const uint8_t status = InPort8(kPitChannel0);
    const uint8_t low = InPort8(kPitChannel0);
    const uint8_t high = InPort8(kPitChannel0);
    return PitReading{status, static_cast<uint16_t>(low | (high << 8))};
}

// Programs a channel in binary, low then high byte; count 0 stands for 65536.
void ProgramPitChannel(uint8_t channel, uint8_t mode, uint16_t count);
