#include "ir/capture.h"

#include "ir/code_forming.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/bda.h"
#include "platform/pic8259.h"
#include "platform/ports.h"
#include "platform/uart8250.h"
#include "platform/transient.h"
#include "startup/program.h"

static const int16_t kBurstMaxChanges = kPulseBufferSize;
// RTC stamps stand still when another program masks IRQ 8 or reprograms the
// clock's rate. Two system-timer ticks (at least 55 ms) without a change are
// past both limits, so the burst ends there.
static const uint32_t kStalledClockTicks = 2;

TRANSIENT_CODE void SetCaptureTimeouts(CaptureState& capture, Real countsPerSecond) {
    capture.FirstEdgeTimeout = TruncateToInt32(RoundHalfAwayFromZero(countsPerSecond * RealFromRatio(3, 100)));
    capture.GapTimeout = TruncateToInt32(RoundHalfAwayFromZero(countsPerSecond * RealFromRatio(128, 10000)));
}

// The log's buffers lie after the key names, the last data a resident copy
// keeps, so that a copy without the log keeps none of them.
TRANSIENT_CODE static void PrepareServiceLog(Program& program) {
    static_assert(sizeof(ServiceLogText) <= kKeyPoolSpare, "the log's buffers fit after the key names");
    if (program.config.ServiceMode == 0) {
        InitServiceLogDisabled(program.serviceLog);
        KeepAfterKeyNames(program.keyNames, 0);
        return;
    }
    uint8_t* place = KeepAfterKeyNames(program.keyNames, sizeof(ServiceLogText));
    InitServiceLog(program.serviceLog, *reinterpret_cast<ServiceLogText*>(place), program.ExeDir, program.dos);
}

TRANSIENT_CODE void PrepareCapture(Program& program) {
    SetCaptureTimeouts(program.capture, program.timing.CountsPerSecond);
    program.pulses.LastEdgeIndex = -1;
    ResetDecoderState(program.decoder);
    PrepareServiceLog(program);
}

// Stamps are whole counts, each exactly its Real, so the tests below on
// integers decide as they would on the stamps' Reals.
bool CaptureBurst(Program& program) {
    const bool rtc = program.config.TimingSource == kTimingRtc;
    if (rtc) RtcPeriodicOn();
    CaptureState& capture = program.capture;
    PulseEntry* entries = program.pulses.Entries;
    const uint16_t base = program.serial.base;
    const uint8_t mask = LevelMask[program.config.COMInputSignal % 3];
    const TimeStamp firstEdgeTimeout = capture.FirstEdgeTimeout;
    const TimeStamp gapTimeout = capture.GapTimeout;
    const TimeStamp start = ReadTimeStamp(program);
    program.pulses.Origin = start;
    TimeStamp last = start;
    uint32_t lastTick = rtc ? TickCount() : 0;
    int16_t count = 0;
    for (;;) {
        // The register first, then the time: the stamp never precedes the
        // level it goes with.
        const uint8_t level = static_cast<uint8_t>(ReadUart(base, kUartMsr) & mask);
        const TimeStamp now = ReadTimeStamp(program);
        // The system-timer stamp runs backwards when the tick count wraps
        // (its low 15 bits, or at midnight); waiting for it to pass the
        // limits again would hold the machine for up to half an hour. A
        // stamp 2^32 counts or more after the last change's (the counter's
        // after a stall of a second or more with interrupts off) could not
        // be stored: the burst ends before it as well.
        if (!StampFollows(last, now)) break;
        if (level != capture.LastLevel) {
            entries[count].Level = level;
            entries[count].Stamp = static_cast<uint32_t>(now);
            capture.LastLevel = level;
            last = now;
            ++count;
            if (count == kBurstMaxChanges) break;
            if (rtc) lastTick = TickCount();
        }
        if (rtc && TickCount() - lastTick >= kStalledClockTicks) break;
        if (count < kGapCountThreshold) {
            if (now - start > firstEdgeTimeout) break;
        } else if (now - last > gapTimeout) {
            break;
        }
    }
    if (rtc) RtcPeriodicOff();
    program.pulses.LastEdgeIndex = static_cast<int16_t>(count - 1);
    return true;
}

// End of interrupt first, so the controllers serve every other line while the
// burst is captured (the RTC and system-timer stamps need their interrupts).
// Runs before the busy test: a nested entry during a capture still ends its
// interrupt.
static bool CaptureCheck(Program& program) {
    SpecificEndOfInterrupt(SerialLine(program.config.COMIRQ));
    return program.serial.ReceptionEnabled == 0;
}

static void CaptureWork(Program& program) {
    SerialPort& port = program.serial;
    SchedulerFlags& flags = program.flags;
    const uint16_t base = port.base;
    const uint8_t delta = DeltaMask[program.config.COMInputSignal % 3];
    uint8_t iir = ReadUart(base, kUartIir);
    while ((iir & kIirNoCause) == 0 && port.ReceptionEnabled) {
        const uint8_t cause = static_cast<uint8_t>(iir & kIirCause);
        if (cause == kIirLineStatus) ReadUart(base, kUartLsr);
        if (cause == kIirReceivedData) ReadUart(base, kUartRbr);
        ReadUart(base, kUartRbr);
        if (cause == kIirModemStatus && (ReadUart(base, kUartMsr) & delta) != 0) {
            if (!program.timing.PentiumTiming) EnableInterrupts();
            // During learning a burst is taken even while the timer or the
            // keyboard hook is busy: the save that waits for the button may
            // run inside either of them.
            const bool admitted = flags.LearningInProgress || (!flags.TimerBusy && !flags.KeyboardBusy);
            if (admitted) {
                CaptureBurst(program);
                DisableInterrupts();
                // Interrupts were on during the burst: the copy may have
                // been removed meanwhile, with this port given back.
                if (flags.Removed) return;
                program.capture.handOver(program);
            }
        }
        DisableInterrupts();
        ClearUartCauses(base);
        iir = ReadUart(base, kUartIir);
    }
}

TRANSIENT_CODE FarPtr CaptureHookAddress(Program& program, BurstHandOver handOver) {
    CaptureState& capture = program.capture;
    capture.handOver = handOver;
    // Its end of interrupt is specific to the line: done in the check.
    DescribeHook(capture.hook, 0, &program.flags.CaptureBusy, HookCheck<Program, CaptureCheck>,
                 HookWork<Program, CaptureWork>, &program, RegionBelow(program.HandlerStackTop, kCaptureRegionDistance),
                 StackTop(capture.checkStack, sizeof capture.checkStack), FarPtr{0, 0});
    return HookEntryAddress(capture.hook);
}
