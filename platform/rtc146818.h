// The MC146818 real-time clock and CMOS RAM: the index and data ports, the
// status registers and their bits, and the register access.
#pragma once
#include "platform/ports.h"

constexpr uint16_t kCmosIndex = 0x70, kCmosData = 0x71;

constexpr uint8_t kRtcRegisterA = 0x0A, kRtcRegisterB = 0x0B, kRtcRegisterC = 0x0C, kRtcRegisterD = 0x0D;

// Register A: update in progress, divider, periodic rate (3 = 8192 Hz).
constexpr uint8_t kRtcUpdateInProgress = 0x80, kRtcDivider = 0x70, kRtcRate = 0x0F;
constexpr uint8_t kRtcRate8192Hz = 3;

// Register B.
constexpr uint8_t kRtcSet = 0x80, kRtcPie = 0x40, kRtcAie = 0x20, kRtcUie = 0x10, kRtcSqwe = 0x08, kRtcBinary = 0x04,
                  kRtc24Hour = 0x02, kRtcDaylightSaving = 0x01;
// Every interrupt enable and the square-wave output.
constexpr uint8_t kRtcOutputs = kRtcPie | kRtcAie | kRtcUie | kRtcSqwe;

// Register C (read-only; a read clears it and ends the interrupt).
constexpr uint8_t kRtcIrqf = 0x80, kRtcPf = 0x40, kRtcAf = 0x20, kRtcUf = 0x10;

// The register number and the access belong together: an interrupt handler
// between them that selects another register (the RTC's own selects C) would
// make this access hit that register, so interrupts are held off.
uint8_t ReadCmos(uint8_t reg);
void WriteCmos(uint8_t reg, uint8_t value);
