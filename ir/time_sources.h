// The three sources of time stamps for the edges of a burst: the processor's
// time-stamp counter, the real-time clock's periodic interrupt counted by
// RtcHook, and the system timer's channel 0 read back together with the BIOS
// tick count. Stamps are whole counts of the active source.
#pragma once
#include "ir/pulse_buffer.h"
#include "platform/far.h"
#include "platform/hooks.h"
#include "platform/pic8259.h"
#include "platform/pit8254.h"
#include "platform/real.h"
#include "platform/types.h"

struct Program;

constexpr uint32_t kRtcHz = 8192;
constexpr uint8_t kRtcVector = IrqVector(kIrqRtc);

struct TimeSources {
    // Set at start: PentiumTiming from CheckProcessor, CountsPerSecond from
    // GetCountsPerSecond.
    bool PentiumTiming;
    Real CountsPerSecond;

    volatile int32_t RtcTickCount;  // 1 at load; only RtcHook changes it
    FarPtr OldRtcVector;            // what vector 70h held before InstallRtcTiming
    Hook rtcHook;
    volatile uint8_t rtcBusy;
    bool VectorHooked;  // vector 70h is ours until RemoveRtcTiming
    // RtcHook's own stack, on which it runs with interrupts disabled: its
    // deepest path was measured at 34 bytes; a fifth more, rounded up to 16.
    alignas(4) uint8_t rtcStack[48];
};

// The calibration of the time-stamp counter, which only the start runs: it
// lies among the start's own fields, which a resident copy gives back.
struct TscCalibration {
    Hook hook;
    volatile uint8_t busy;
    volatile uint8_t ticks;
    uint8_t savedMasterMask;
    uint32_t nowLow, nowHigh;  // read at the latest tick, before the BIOS work
    uint32_t previousLow, previousHigh;
    volatile uint64_t clocks;  // counter clocks in one timer period
};

// The present time stamp of the active source: the counter when
// PentiumTiming, otherwise the source TimingSource names.
TimeStamp ReadTimeStamp(Program& program);
// The system-timer stamp from one read-back: the low 15 bits of the BIOS tick
// count above the clocks elapsed in the present tick.
uint32_t PitTimeStamp(uint32_t tickCount, uint8_t status, uint16_t count);

// The time-stamp counter's present stamp.
TimeStamp ReadTsc();
// A counter value as the stamp of its Real: from 2^53 up rounded to 53
// significant bits, to nearest with ties to even. Values from 2^63 (58 years
// at 5 GHz) do not fit a stamp.
TimeStamp CounterStamp(uint64_t counter);
// The active source's frequency; for the counter it calibrates (runs with
// interrupts enabled, before any of the program's hooks is installed).
Real GetCountsPerSecond(Program& program);
// Counter clocks per second, measured over one timer period.
Real CalibrateTsc(Program& program);

// The real-time clock's periodic interrupt at 8192 Hz on int 70h. Both do
// nothing unless TimingSource is RTC.
void InstallRtcTiming(Program& program);
void RemoveRtcTiming(Program& program);
// PIE on (alarm, update and square-wave off) / every RTC interrupt off.
void RtcPeriodicOn();
void RtcPeriodicOff();
// The address RtcHook's entry has (for tests and the removal).
FarPtr RtcHookAddress(Program& program);
