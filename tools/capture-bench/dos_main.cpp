// CAPBENCH.EXE: what the capture handler costs in the DOS build, in counts of
// the time-stamp counter, for each time source: one pass of the polling loop
// without a change and with one (the capture's resolution), a whole burst
// without edges (the first-edge time-out), the entry of the serial interrupt
// when it starts a capture and when it finds one running (every further edge
// of a burst raises such a nested entry while interrupts are enabled), and
// RtcHook's interrupt. Then, for each source, it takes a few real bursts
// through the installed handler (the host's virtual remote plays them once
// CAPREADY.TXT exists), each left for deferred execution, and forms their
// codes as the execution would. Writes CAPBENCH.TXT and the screen. Needs a
// processor with the counter.
#include "ir/burst_code.h"
#include "ir/capture.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/bda.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "platform/vectors.h"
#include "resident/scheduler.h"
#include "startup/program.h"

namespace {

constexpr int kRuns = 5;
constexpr int kPasses = 1000;
constexpr int kRemoteBursts = 3;
constexpr int16_t kReportedChanges = 60;  // times written per burst, so its line fits the report
constexpr uint32_t kBurstWaitTicks = 18 * 15;  // about 15 s per burst

struct Bench {
    Program program;
    uint8_t inDos;     // what the handler reads as DOS's InDOS flag
    char report[640];  // the line being written
    FileHandle reportFile;
    bool reportOpen;
};

Bench bench;

uint32_t Elapsed(uint64_t start) { return static_cast<uint32_t>(ReadTimeStampCounter() - start); }

// The fewest counts of kRuns calls, with interrupts as the call leaves them.
template <class Call>
uint32_t Counts(Call call) {
    uint32_t best = 0xFFFFFFFFu;
    for (int run = 0; run < kRuns; ++run) {
        const uint64_t start = ReadTimeStampCounter();
        call();
        const uint32_t counts = Elapsed(start);
        if (counts < best) best = counts;
    }
    return best;
}

void Append(const char* text) { AppendText(bench.report, sizeof bench.report, text); }

void Append(const char* name, uint32_t value) {
    Append(name);
    AppendUnsigned(bench.report, sizeof bench.report, value);
}

// The report goes out line by line: to the screen and to CAPBENCH.TXT.
void Flush() {
    for (const char* c = bench.report; *c != 0; ++c) BiosWriteCharacter(*c, 0x07);
    uint16_t done = 0;
    if (bench.reportOpen) DosWrite(bench.reportFile, bench.report, TextLength(bench.report), done);
    bench.report[0] = 0;
}

// The body of CaptureBurst's polling loop, kPasses times: the pin, then the
// time, the test that it follows the last change's, the comparison with the
// last level, the store of a change and the time-out tests. With `edge`
// every pass finds a change (the last level is flipped before the
// comparison); the count wraps where the capture would stop, so the gap test
// stays the one of a long burst.
uint32_t PassCounts(Program& p, bool edge) {
    const uint16_t msr = static_cast<uint16_t>(p.serial.base + kUartMsr);
    const uint8_t mask = LevelMask[p.config.COMInputSignal];
    CaptureState& capture = p.capture;
    PulseEntry* entries = p.pulses.Entries;
    volatile uint8_t sink = 0;
    return Counts([&] {
               const TimeStamp start = ReadTimeStamp(p);
               TimeStamp last = start;
               int16_t count = 0;
               for (int pass = 0; pass < kPasses; ++pass) {
                   const uint8_t level = static_cast<uint8_t>(InPort8(msr) & mask);
                   const TimeStamp now = ReadTimeStamp(p);
                   if (!StampFollows(last, now)) sink = 3;
                   if (edge) capture.LastLevel = static_cast<uint8_t>(level ^ 1);
                   if (level != capture.LastLevel) {
                       entries[count].Level = level;
                       entries[count].Stamp = static_cast<uint32_t>(now);
                       capture.LastLevel = level;
                       last = now;
                       if (++count == kPulseBufferSize) count = kGapCountThreshold;
                   }
                   if (count < kGapCountThreshold) {
                       if (now - start > TimeStamp{capture.FirstEdgeTimeout}) sink = 1;
                   } else if (now - last > TimeStamp{capture.GapTimeout}) {
                       sink = 2;
                   }
               }
           }) /
           kPasses;
}

struct Source {
    const char* name;
    uint8_t setting;
    bool counter;
};

const Source kSources[] = {{"counter", kTimingAuto, true}, {"timer", kTimingTime, false}, {"rtc", kTimingRtc, false}};

// Makes `source` the active one, with its RTC hook; returns its counts per
// second.
Real UseSource(Program& p, const Source& source, Real counterRate) {
    p.config.TimingSource = source.setting;
    p.timing.PentiumTiming = source.counter;
    const Real rate = source.counter ? counterRate : GetCountsPerSecond(p);
    SetCaptureTimeouts(p.capture, rate);
    if (source.setting == kTimingTime) {
        // Channel 0 in mode 2, as the installation leaves it for this source.
        OutPort8(0x43, 0x34);
        OutPort8(0x40, 0x00);
        OutPort8(0x40, 0x00);
    }
    DisableInterrupts();
    InstallRtcTiming(p);
    EnableInterrupts();
    return rate;
}

void LeaveSource(Program& p) {
    DisableInterrupts();
    RemoveRtcTiming(p);
    EnableInterrupts();
}

void MeasureCosts(Program& p, const Source& source, Real counterRate) {
    UseSource(p, source, counterRate);
    const bool rtc = source.setting == kTimingRtc;
    // The capture runs with interrupts enabled except with the counter.
    if (source.counter) DisableInterrupts();
    if (rtc) RtcPeriodicOn();
    const uint32_t pass = PassCounts(p, false);
    const uint32_t edge = PassCounts(p, true);
    if (rtc) RtcPeriodicOff();
    p.capture.LastLevel = static_cast<uint8_t>(InPort8(static_cast<uint16_t>(p.serial.base + kUartMsr)) &
                                                LevelMask[p.config.COMInputSignal]);
    const uint64_t start = ReadTimeStampCounter();
    CaptureBurst(p);
    const uint32_t burst = Elapsed(start);
    EnableInterrupts();

    const uint8_t vector = SerialVectorNumber(p.config.COMIRQ);
    p.flags.CaptureBusy = 0;
    const uint32_t entry = Counts([&] { RaiseInterrupt(vector); });
    p.flags.CaptureBusy = 1;
    const uint32_t nested = Counts([&] { RaiseInterrupt(vector); });
    p.flags.CaptureBusy = 0;
    const uint32_t rtcHook = rtc ? Counts([] { RaiseInterrupt(0x70); }) : 0;
    LeaveSource(p);

    Append(source.name);
    Append(" pass=", pass);
    Append(" edge=", edge);
    Append(" burst=", burst);
    Append(" entry=", entry);
    Append(" nested=", nested);
    Append(" rtchook=", rtcHook);
    Append("\r\n");
    Flush();
}

// DOS reads as busy to the handler, so it leaves every burst for the
// scheduler: it raises ExecuteRequest and suspends reception, which keeps the
// burst in the PulseBuffer. No scheduler is installed here; TakeBurst and
// ReleaseBurst serve the request.
void HoldBursts(Program& p) {
    bench.inDos = 1;
    p.dos.inDosAddress = FarPtr{CurrentStack().segment, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&bench.inDos))};
    p.dos.criticalErrorAddress = FarPtr{0, 0};
}

// Waits for the next burst; false after kBurstWaitTicks without one.
bool TakeBurst(Program& p) {
    volatile uint8_t& request = p.flags.ExecuteRequest;
    const uint32_t since = TickCount();
    while (request == 0) {
        if (TickCount() - since > kBurstWaitTicks) return false;
        WaitForInterrupt();
    }
    return true;
}

void ReleaseBurst(Program& p) {
    DisableInterrupts();
    p.flags.ExecuteRequest = 0;
    ResumeReception(p.serial);
    EnableInterrupts();
}

// Bursts of the virtual remote through the handler as installed, stamped by
// `source`: the number of changes, the code formed and each change's time in
// microseconds from the first (of the first kReportedChanges).
void MeasureRemote(Program& p, const Source& source, Real counterRate) {
    const Real rate = UseSource(p, source, counterRate);
    p.timing.CountsPerSecond = rate;
    ResetDecoderState(p.decoder);
    const Real million = RealFromUint32(1000000);
    for (int k = 0; k < kRemoteBursts && TakeBurst(p); ++k) {
        const PulseBuffer& b = p.pulses;
        const char* code = FormBurstCode(p);
        Append("remote source=");
        Append(source.name);
        Append(" changes=", static_cast<uint32_t>(b.LastEdgeIndex + 1));
        Append(" code=");
        Append(*code != 0 ? code : "-");
        Append(" us=");
        PulseStamps stamps = ReadPulseStamps(b);
        Real first{};
        for (int16_t i = 0; i <= b.LastEdgeIndex && i < kReportedChanges; ++i) {
            const Real time = NextPulseTime(stamps);
            if (i == 0) first = time;
            if (i != 0) Append(",");
            const Real us = (time - first) * million / rate;
            AppendUnsigned(bench.report, sizeof bench.report, static_cast<uint32_t>(RoundToInt64(us)));
        }
        Append("\r\n");
        Flush();
        ReleaseBurst(p);
    }
    LeaveSource(p);
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    Program& p = bench.program;
    bench.report[0] = 0;
    InitServiceLogDisabled(p.serviceLog);
    p.config.COMNumber = 1;
    p.config.COMADDR = 0x3F8;
    p.config.COMIRQ = 4;
    p.config.COMInputSignal = kPinDsr;
    p.config.TimingSource = kTimingAuto;
    p.pulses.LastEdgeIndex = -1;
    p.timing.PentiumTiming = true;
    const Real counterRate = GetCountsPerSecond(p);
    p.timing.CountsPerSecond = counterRate;
    bench.reportOpen = DosCreate("CAPBENCH.TXT", bench.reportFile) == kDosOk;
    Append("hz=", static_cast<uint32_t>(RoundToInt64(counterRate)));
    Append("\r\n");
    Flush();

    p.HandlerStackTop = ResidentStackTop();
    DisableInterrupts();
    InstallSerialPort(p, CaptureHookAddress(p, HandOverBurst));
    EnableInterrupts();
    for (const Source& source : kSources) MeasureCosts(p, source, counterRate);
    // The host's remote starts pressing once this file exists.
    FileHandle ready;
    if (DosCreate("CAPREADY.TXT", ready) == kDosOk) {
        DosClose(ready);
        HoldBursts(p);
        for (const Source& source : kSources) MeasureRemote(p, source, counterRate);
    }
    DisableInterrupts();
    RemoveSerialPort(p);
    EnableInterrupts();

    if (bench.reportOpen) DosClose(bench.reportFile);
    DosExit(0);
}
