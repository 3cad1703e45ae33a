#include "ir/time_sources.h"

#include "platform/bda.h"
#include "platform/cpu.h"
#include "platform/hooks.h"
#include "platform/pic8259.h"
#include "platform/pit8254.h"
#include "platform/ports.h"
#include "platform/rtc146818.h"
#include "platform/vectors.h"
#include "resident/flags.h"
#include "startup/program.h"
#include "platform/transient.h"


uint32_t PitTimeStamp(uint32_t tickCount, uint8_t status, uint16_t count) {
    // A count of 0 stands for 65536: the period has just begun. Taken as
    // 65536 elapsed it would carry into the tick bits and put the stamp a
    // whole tick ahead, so the difference is kept to 16 bits.
    uint32_t elapsed = static_cast<uint16_t>(0u - count);
    if (PitSquareWaveStatus(status)) {
        // Mode 3 counts down by two and runs through twice per period; OUT
        // low means the second half.
        elapsed /= 2;
        if ((status & kPitStatusOut) == 0) elapsed += 32768u;
    }
    return ((tickCount & 0x7FFFu) << 16) | elapsed;
}

static uint32_t ReadPitStamp() {
    for (;;) {
        const uint32_t tick = TickCount();
        const PitReading reading = ReadBackChannel0();
        // A tick served since the first read means the latched count may
        // belong to the next tick: read again.
        if (TickCount() == tick) return PitTimeStamp(tick, reading.status, reading.count);
    }
}

// RtcHook may change the count between the reads of its two halves; two
// equal reads in a row cannot be mixed.
static int32_t ReadRtcTickCount(const TimeSources& sources) {
    int32_t value = sources.RtcTickCount;
    for (;;) {
        int32_t again = sources.RtcTickCount;
        if (again == value) return value;
        value = again;
    }
}

TimeStamp ReadTimeStamp(Program& program) {
    if (program.timing.PentiumTiming) return ReadTsc();
    if (program.config.TimingSource == kTimingRtc) return ReadRtcTickCount(program.timing);
    return ReadPitStamp();
}

TimeStamp ReadTsc() { return CounterStamp(ReadTimeStampCounter()); }

TimeStamp CounterStamp(uint64_t counter) {
    if ((counter >> 53) == 0) return static_cast<TimeStamp>(counter);
    // The rounded Real's significand, moved up by its exponent.
    const uint64_t bits = RealFromUint64(counter).bits;
    const uint64_t significand = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
    return static_cast<TimeStamp>(significand << ((bits >> 52) - (0x3FF + 52)));
}

TRANSIENT_CODE Real GetCountsPerSecond(Program& program) {
    if (program.timing.PentiumTiming) return CalibrateTsc(program);
    if (program.config.TimingSource == kTimingRtc) return RealFromUint32(kRtcHz);
    return RealFromUint32(kPitHz);
}

// The calibration hook serves start-up only: its check and work are
// transient code, which the adapters of platform/hooks.h (resident code)
// must not reach, so they take the untyped context themselves.
// The counter is read before the previous handler runs, so the BIOS work does
// not fall inside the measured period unevenly.
TRANSIENT_CODE static bool CalibrationCheck(void* context) {
    TscCalibration& calibration = static_cast<Program*>(context)->calibration;
    uint64_t now = ReadTimeStampCounter();
    calibration.nowLow = static_cast<uint32_t>(now);
    calibration.nowHigh = static_cast<uint32_t>(now >> 32);
    return false;
}

TRANSIENT_CODE static void CalibrationWork(void* context) {
    TscCalibration& calibration = static_cast<Program*>(context)->calibration;
    uint8_t ticks = static_cast<uint8_t>(calibration.ticks + 1);
    calibration.ticks = ticks;
    if (ticks < 3) {
        calibration.previousLow = calibration.nowLow;
        calibration.previousHigh = calibration.nowHigh;
        return;
    }
    if (ticks > 3) return;  // a tick that came before the vector was back
    calibration.clocks = ((static_cast<uint64_t>(calibration.nowHigh) << 32) | calibration.nowLow) -
                         ((static_cast<uint64_t>(calibration.previousHigh) << 32) | calibration.previousLow);
    SetVector(kTimerVector, calibration.hook.previous);
    OutPort8(kPicMasterMask, calibration.savedMasterMask);
}

TRANSIENT_CODE Real CalibrateTsc(Program& program) {
    TscCalibration& calibration = program.calibration;
    calibration.ticks = 0;
    calibration.clocks = 0;
    const bool enabled = InterruptsEnabled();
    DisableInterrupts();
    calibration.savedMasterMask = InPort8(kPicMasterMask);
    // Only the system timer, so nothing stretches the period.
    OutPort8(kPicMasterMask, static_cast<uint8_t>(~(1u << kIrqTimer)));

    // It interrupts only the wait below, before any hook is installed, so
    // it may use the timer's region; the check and the work never overlap.
    const uint16_t region = RegionBelow(ResidentStackTop(), kTimerRegionDistance);
    Hook& hook = calibration.hook;
    DescribeHook(hook, kHookCallPreviousFirst, &calibration.busy, CalibrationCheck, CalibrationWork, &program, region, region, GetVector(kTimerVector));
    SetVector(kTimerVector, HookEntryAddress(hook));

    EnableInterrupts();
    while (calibration.ticks < 3) WaitForInterrupt();
    if (!enabled) DisableInterrupts();
    const Real clocks = RealFromUint64(calibration.clocks);
    return RealFromUint32(kPitHz) * clocks / RealFromUint32(65536);
}

void RtcPeriodicOn() {
    ReadCmos(kRtcRegisterC);
    WriteCmos(kRtcRegisterB, static_cast<uint8_t>((ReadCmos(kRtcRegisterB) & ~kRtcOutputs) | kRtcPie));
}

void RtcPeriodicOff() {
    WriteCmos(kRtcRegisterB, static_cast<uint8_t>(ReadCmos(kRtcRegisterB) & ~kRtcOutputs));
    ReadCmos(kRtcRegisterC);
}

// Counts every periodic flag it finds; the end of interrupt is its own, the
// previous handler is never called.
static bool RtcCheck(Program& program) {
    TimeSources& sources = program.timing;
    while ((ReadCmos(kRtcRegisterC) & kRtcPf) != 0) sources.RtcTickCount = sources.RtcTickCount + 1;
    SpecificEndOfInterrupt(kIrqRtc);
    return true;
}

static void NoWork(Program&) {}

TRANSIENT_CODE FarPtr RtcHookAddress(Program& program) {
    TimeSources& sources = program.timing;
    const uint16_t region = StackTop(sources.rtcStack, sizeof sources.rtcStack);
    DescribeHook(sources.rtcHook, 0, &sources.rtcBusy, HookCheck<Program, RtcCheck>, HookWork<Program, NoWork>,
                 &program, region, region, FarPtr{0, 0});
    return HookEntryAddress(sources.rtcHook);
}

TRANSIENT_CODE void InstallRtcTiming(Program& program) {
    if (program.config.TimingSource != kTimingRtc) return;
    RtcPeriodicOff();
    program.timing.RtcTickCount = 1;  // its value at load: no capture has run yet
    const FarPtr hook = RtcHookAddress(program);
    const FarPtr present = GetVector(kRtcVector);
    if (present != hook) {
        program.timing.OldRtcVector = present;
        SetVector(kRtcVector, hook);
    }
    program.timing.VectorHooked = true;
    UnmaskIrq(kIrqRtc);
    WriteCmos(kRtcRegisterA, static_cast<uint8_t>((ReadCmos(kRtcRegisterA) & ~kRtcRate) | kRtcRate8192Hz));
}

void RemoveRtcTiming(Program& program) {
    if (program.config.TimingSource != kTimingRtc) return;
    RtcPeriodicOff();
    TimeSources& sources = program.timing;
    if (!sources.VectorHooked) return;
    sources.VectorHooked = false;
    // Set back even when it was empty, so nothing points into a program
    // that has ended; an empty vector's line is masked again.
    SetVector(kRtcVector, sources.OldRtcVector);
    if (IsNull(sources.OldRtcVector)) MaskIrq(kIrqRtc);
}
