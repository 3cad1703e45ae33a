// The capture handler in the simulated PC: bursts played on the input pin as
// timed edges land in the PulseBuffer with their levels and time stamps, end
// in one of three ways, and are taken only when the admission rules allow.
#include <gtest/gtest.h>

#include <string>

#include "platform/real.h"
#include "tests/ir/reception_rig.h"

namespace {

using namespace std::chrono_literals;
using sim::kMs;
using sim::kUs;
using test::ReceptionRig;

// Entry i's whole stamp, read back as the code forming reads it.
int64_t Stamp(const Program& p, int i) {
    PulseStamps stamps = ReadPulseStamps(p.pulses);
    TimeStamp stamp = 0;
    for (int k = 0; k <= i; ++k) stamp = NextPulseStamp(stamps);
    return stamp;
}

const uint64_t kInterruptLatency = 20 * kUs;

// What a perfect source shows at a moment, anchored to a known reading where
// the source has no fixed origin.
struct TrueClock {
    uint8_t source;  // kTimingPentium, kTimingTime or kTimingRtc
    uint64_t tscHz = 0;
    uint64_t tscOrigin = 0;
    int64_t refStamp = 0;
    uint64_t refTime = 0;
    // How long after an edge its poll's stamp may be taken.
    uint64_t pollSlack = 2 * kUs;

    int64_t At(uint64_t t) const {
        switch (source) {
            case kTimingPentium:
                return CounterStamp(tscOrigin + static_cast<uint64_t>(static_cast<unsigned __int128>(t) * tscHz / 1000000000u));
            case kTimingTime:
                return refStamp + static_cast<int64_t>(sim::Pit8254::ClocksAt(t) - sim::Pit8254::ClocksAt(refTime));
            default:
                return refStamp + static_cast<int64_t>(t * 8192 / 1000000000u) -
                       static_cast<int64_t>(refTime * 8192 / 1000000000u);
        }
    }
};

// The first IER write of `uart` at or after `after`: the hand-over of a burst
// writes it right after the capture ends (the suspend of a request at once;
// the resume after a burst without a code once the DOS context is set up).
uint64_t FirstIerWriteAfter(const sim::Uart8250& uart, uint64_t after) {
    for (const auto& w : uart.WriteLog())
        if (w.offset == kUartIer && !w.dlab && w.time >= after) return w.time;
    return 0;
}

struct SourceCase {
    const char* name;
    uint8_t setting;  // Auto on a Pentium gives the counter
    uint8_t source;
    // The counter's value at the burst's middle, 0 for as it runs from the
    // simulation's start: a machine up for weeks or years.
    uint64_t counterMidBurst = 0;
};

// Sets the counter so that it shows `value` at `t`; gives its new origin.
uint64_t SetCounterAt(sim::SimPc& pc, uint64_t t, uint64_t value) {
    const uint64_t origin = value - static_cast<uint64_t>(static_cast<unsigned __int128>(t) * pc.TscHz() / 1000000000u);
    pc.SetTscOrigin(origin);
    return origin;
}

class CaptureSources : public testing::TestWithParam<SourceCase> {};

TEST_P(CaptureSources, NecFrameLandsInThePulseBufferEdgeByEdge) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(GetParam().setting);
        ASSERT_EQ(p.timing.PentiumTiming, GetParam().source == kTimingPentium);
        TrueClock clock{GetParam().source, pc.TscHz()};
        if (clock.source == kTimingTime) {
            // Anchor: a stamp and the moment its count was latched.
            clock.refStamp = ReadTimeStamp(p);
            for (const auto& w : pc.Pit().WriteLog())
                if (w.port == 0x43 && w.value == 0xC2) clock.refTime = w.time;
            clock.pollSlack = 8 * kUs;
        }
        const int32_t rtcTicksBefore = p.timing.RtcTickCount;
        const uint64_t start = pc.Now() + 7 * kMs + 123 * kUs;
        if (GetParam().counterMidBurst != 0) clock.tscOrigin = SetCounterAt(pc, start + 34 * kMs, GetParam().counterMidBurst);
        // With DOS busy the hand-over only suspends reception, so its IER
        // write marks the end of the capture.
        pc.SetInDos(1);
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, start, test::NecFrame(0x00FF40BF));
        pc.RunUntil(edges.back() + 60 * kMs);

        ASSERT_EQ(p.pulses.LastEdgeIndex, 67);
        if (clock.source == kTimingRtc) {
            // The count runs from the moment the capture turned the periodic
            // interrupt on.
            const auto& log = pc.Rtc().AccessLog();
            for (size_t i = 1; i < log.size(); ++i)
                if (log[i].time >= start && log[i].write && log[i].reg == 0x0B && (log[i].value & 0x40)) {
                    clock.refTime = log[i - 1].time;
                    break;
                }
            clock.refStamp = rtcTicksBefore;
        }
        for (int i = 0; i < 68; ++i) {
            // The first poll follows the interrupt's entry; every later one
            // follows the poll before it.
            const uint64_t slack = i == 0 ? kInterruptLatency : clock.pollSlack;
            EXPECT_EQ(p.pulses.Entries[i].Level, i % 2 == 0 ? 0x20 : 0x00) << "entry " << i;
            EXPECT_GE(Stamp(p, i), clock.At(edges[i])) << "entry " << i;
            EXPECT_LE(Stamp(p, i), clock.At(edges[i] + slack) + 1) << "entry " << i;
        }
        // The burst ends 12.8 ms after its last change (the stamps step by
        // whole counts, so up to two counts later).
        const double end = static_cast<double>(FirstIerWriteAfter(pc.Com(1), edges.back()) - edges.back()) / 1e9;
        const double count = 1.0 / (clock.source == kTimingRtc ? 8192.0 : clock.source == kTimingTime ? 1193180.0 : 1e8);
        EXPECT_GE(end, 0.0128);
        EXPECT_LE(end, 0.0128 + 2 * count + 100e-6);
        EXPECT_EQ(p.flags.ExecuteRequest, 1);
        EXPECT_EQ(p.flags.CaptureBusy, 0);
        pc.SetInDos(0);

        // Between captures the periodic interrupt is off and the RTC count
        // stands still.
        const int32_t rtcTicksAfter = p.timing.RtcTickCount;
        pc.RunUntil(pc.Now() + 100 * kMs);
        EXPECT_EQ(p.timing.RtcTickCount, rtcTicksAfter);
        EXPECT_EQ(pc.Rtc().Peek(0x0B) & 0x78, 0);
        rig.Remove();
    });
}

TEST_P(CaptureSources, LoneEdgeEndsThirtyMillisecondsAfterTheCaptureStarted) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(GetParam().setting);
        const uint64_t edge = pc.Now() + 5 * kMs;
        if (GetParam().counterMidBurst != 0) SetCounterAt(pc, edge + 15 * kMs, GetParam().counterMidBurst);
        pc.SetPinAt(pc.Com(1), sim::ModemPin::Dsr, edge, true);
        pc.RunUntil(edge + 100 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 0);
        EXPECT_EQ(p.pulses.Entries[0].Level, 0x20);
        const double end = static_cast<double>(FirstIerWriteAfter(pc.Com(1), edge) - edge) / 1e9;
        const double count =
            1.0 / (GetParam().source == kTimingRtc ? 8192.0 : GetParam().source == kTimingTime ? 1193180.0 : 1e8);
        EXPECT_GE(end, 0.030);
        EXPECT_LE(end, 0.030 + 2 * count + 100e-6);
        // A repeat burst of 4 changes, all within 12 ms, ends the same way.
        const uint64_t repeat = pc.Now() + 50 * kMs;
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, repeat, {9000us, 2250us, 562us});
        pc.RunUntil(repeat + 100 * kMs);
        // The first edge leaves the pin where the last burst left it: no
        // change, no interrupt; the capture starts at the second.
        EXPECT_EQ(p.pulses.LastEdgeIndex, 2);
        const double repeatEnd = static_cast<double>(FirstIerWriteAfter(pc.Com(1), edges[1]) - edges[1]) / 1e9;
        EXPECT_GE(repeatEnd, 0.030);
        EXPECT_LE(repeatEnd, 0.030 + 2 * count + 100e-6);
    });
}

INSTANTIATE_TEST_SUITE_P(, CaptureSources,
                         testing::Values(SourceCase{"Counter", kTimingAuto, kTimingPentium},
                                         SourceCase{"CounterAcross2To32", kTimingAuto, kTimingPentium, 1ull << 32},
                                         SourceCase{"CounterAcross2To53", kTimingAuto, kTimingPentium, 1ull << 53},
                                         SourceCase{"CounterAbove2To62", kTimingAuto, kTimingPentium,
                                                    (1ull << 62) + (1ull << 32)},
                                         SourceCase{"SystemTimer", kTimingTime, kTimingTime},
                                         SourceCase{"Rtc", kTimingRtc, kTimingRtc}),
                         [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// RTC stamps stand still when another program masks IRQ 8 or sets the
// clock's rate to none: the system timer still ends the capture.
TEST(Capture, RtcCaptureEndsWhenThePeriodicInterruptStops) {
    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "IRQ 8 masked" : "register A rate 0");
        ReceptionRig rig;
        sim::SimPc& pc = rig.pc();
        Program& p = rig.program();
        rig.Run([&] {
            rig.Install(kTimingRtc);
            pc.SetInDos(1);  // the hand-over's IER write marks the end of the capture
            if (masked) {
                OutPort8(0xA1, static_cast<uint8_t>(InPort8(0xA1) | 0x01));
            } else {
                WriteCmos(0x0A, static_cast<uint8_t>(ReadCmos(0x0A) & 0xF0));
            }
            const uint64_t edge = pc.Now() + 5 * kMs;
            pc.SetTimeLimit(edge + 2 * sim::kSecond);
            std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, edge, test::NecFrame(0x1234));
            pc.RunUntil(edges.back() + 300 * kMs);
            const uint64_t end = FirstIerWriteAfter(pc.Com(1), edge);
            EXPECT_GT(end, edges.back());
            EXPECT_LE(end, edges.back() + 2 * 55 * kMs + 1 * kMs) << "two ticks after the last change";
            EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
            EXPECT_EQ(p.flags.CaptureBusy, 0);
            pc.SetInDos(0);
        });
    }
}

// A request that falls before the processor takes it (as the UART's do
// when a capture with interrupts off reads the modem status) makes the
// controller answer with its spurious IR7 vector, 0Fh or 77h. Whether the
// BIOS or the capture hook (on line 7 or 15) takes it, nothing changes.
TEST(Capture, ASpuriousInterruptChangesNothing) {
    for (int16_t irq : {4, 7, 10, 15}) {
        SCOPED_TRACE(irq);
        ReceptionRig rig;
        sim::SimPc& pc = rig.pc();
        Program& p = rig.program();
        // Line 4 is COM1's own.
        sim::Uart8250& uart = irq == 4 ? pc.Com(1) : pc.AddUart(0x2E8, static_cast<uint8_t>(irq));
        const uint8_t spurious = irq < 8 ? 0x0F : 0x77;
        rig.Run([&] {
            rig.Install(kTimingAuto, kPinDsr, {0, irq == 4 ? uint16_t{0x3F8} : uint16_t{0x2E8}, irq});
            std::vector<uint64_t> edges = rig.Play(uart, sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(0x1234));
            pc.RunUntil(edges.back() + 40 * kMs);
            EXPECT_EQ(p.pulses.LastEdgeIndex, 67);

            const uint64_t spuriousBefore = pc.InterruptCount(spurious);
            const std::string code = p.decoder.LastIrCode;
            const uint64_t captures = pc.InterruptCount(SerialVectorNumber(irq));
            const uint8_t masks[2] = {pc.Pic().MasterMask(), pc.Pic().SlaveMask()};
            const uint8_t ier = uart.Ier();
            // One at rest: a request on the port's line that goes again
            // before the processor takes it.
            DisableInterrupts();
            pc.Pic().SetIrq(irq, true);
            pc.Pic().SetIrq(irq, false);
            EnableInterrupts();
            pc.RunUntil(pc.Now() + 10 * kMs);
            EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
            EXPECT_EQ(p.decoder.LastIrCode, code);
            EXPECT_EQ(pc.InterruptCount(spurious) - spuriousBefore, 1u);
            EXPECT_EQ(pc.InterruptCount(SerialVectorNumber(irq)) - captures, SerialVectorNumber(irq) == spurious ? 1u : 0u);
            EXPECT_EQ(p.flags.CaptureBusy, 0);
            EXPECT_EQ(pc.Pic().MasterIsr(), 0);
            EXPECT_EQ(pc.Pic().SlaveIsr(), 0);
            EXPECT_EQ(pc.Pic().MasterMask(), masks[0]);
            EXPECT_EQ(pc.Pic().SlaveMask(), masks[1]);
            EXPECT_EQ(uart.Ier(), ier);
            rig.Remove();
        });
    }
}

// The system-timer stamp runs backwards when the tick count's low 15 bits
// wrap (every 32768 ticks) and when the tick count starts again at midnight.
// A capture across that moment must still end within its limits, not once
// the stamps have caught up again half an hour (or ten seconds) later.
struct WrapCase {
    const char* name;
    uint32_t ticksBefore;  // the tick count during the tick before the wrap
};

class CaptureAcrossTickWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(CaptureAcrossTickWrap, BurstEndsWithinItsLimits) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingTime);
        pc.SetInDos(1);  // the hand-over's IER write marks the end of the capture
        const uint32_t ticks = pc.TickCount();
        while (pc.TickCount() == ticks) pc.RunUntil(pc.Now() + 100 * kUs);
        pc.SetTickCount(GetParam().ticksBefore);
        // The next tick comes about 55 ms later, inside the 30 ms after this
        // edge.
        const uint64_t edge = pc.Now() + 40 * kMs;
        pc.SetTimeLimit(edge + 2 * sim::kSecond);
        pc.SetPinAt(pc.Com(1), sim::ModemPin::Dsr, edge, true);
        pc.RunUntil(edge + 100 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 0);
        const uint64_t end = FirstIerWriteAfter(pc.Com(1), edge);
        EXPECT_GT(end, edge);
        EXPECT_LE(end, edge + 30 * kMs + 100 * kUs);
        EXPECT_EQ(p.flags.CaptureBusy, 0);
        pc.SetInDos(0);
    });
}

INSTANTIATE_TEST_SUITE_P(, CaptureAcrossTickWrap,
                         testing::Values(WrapCase{"FifteenBits", 0x7FFF}, WrapCase{"Midnight", 0x1800AF}),
                         [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(Capture, FirstBurstRecordsTheFirstPollWhateverTheLevel) {
    // The pin has gone back to idle by the first poll: entry 0 is still
    // recorded, with the idle level.
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        DisableInterrupts();  // the interrupt waits while the pin goes up and down
        const uint64_t edge = pc.Now() + 10 * kUs;
        pc.SetPinAt(pc.Com(1), sim::ModemPin::Dsr, edge, true);
        pc.SetPinAt(pc.Com(1), sim::ModemPin::Dsr, edge + 10 * kUs, false);
        pc.AdvanceTo(edge + 50 * kUs);
        EnableInterrupts();
        pc.RunUntil(pc.Now() + 50 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 0);
        EXPECT_EQ(p.pulses.Entries[0].Level, 0);
    });
}

TEST(Capture, ContinuousStreamStopsAtTwoHundredSixtyChanges) {
    // DOS is busy, so the burst is left as a request and reception stays
    // suspended: the rest of the stream cannot overwrite the buffer.
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        pc.SetInDos(1);
        std::vector<std::chrono::nanoseconds> stream(299, 700us);
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, stream);
        pc.RunUntil(edges.back() + 50 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 259);
        EXPECT_EQ(p.flags.ExecuteRequest, 1);
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
        EXPECT_EQ(pc.Com(1).Ier() & 0x08, 0);
        for (int i = 0; i < 260; ++i) ASSERT_EQ(p.pulses.Entries[i].Level, i % 2 == 0 ? 0x20 : 0) << i;
        // The capture ended at the 260th change, not after a gap.
        EXPECT_LT(FirstIerWriteAfter(pc.Com(1), edges[259]), edges[260]);
        pc.SetInDos(0);
    });
}

TEST(Capture, FreeDosHandsTheBurstOverAtOnceAndTheNextBurstIsCapturedToo) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        std::vector<uint64_t> first = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(1));
        pc.RunUntil(first.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        std::vector<uint64_t> second = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, {600us, 600us, 600us});
        pc.RunUntil(second.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 3);
        EXPECT_EQ(pc.Pic().MasterIsr(), 0);
    });
}

class CapturePins : public testing::TestWithParam<uint8_t> {};

TEST_P(CapturePins, SelectedPinIsCapturedAndTheOthersAreNot) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    const uint8_t pin = GetParam();
    rig.Run([&] {
        rig.Install(kTimingAuto, pin);
        // Another pin's changes raise the interrupt and are dropped.
        const uint8_t other = static_cast<uint8_t>((pin + 1) % 3);
        rig.Play(pc.Com(1), test::PinOf(other), pc.Now() + 5 * kMs, {600us, 600us, 600us});
        pc.RunUntil(pc.Now() + 60 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, -1);
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), test::PinOf(pin), pc.Now() + 5 * kMs, test::NecFrame(7));
        pc.RunUntil(edges.back() + 40 * kMs);
        ASSERT_EQ(p.pulses.LastEdgeIndex, 67);
        for (int i = 0; i < 68; ++i) EXPECT_EQ(p.pulses.Entries[i].Level, i % 2 == 0 ? LevelMask[pin] : 0) << i;
    });
}

INSTANTIATE_TEST_SUITE_P(, CapturePins, testing::Values(kPinCts, kPinDsr, kPinDcd),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                             return std::string(InputSignalNames[info.param]);
                         });

struct AdmissionCase {
    const char* name;
    uint8_t timerBusy, keyboardBusy, learning, captureBusy, receptionEnabled;
    bool taken;
};

class CaptureAdmission : public testing::TestWithParam<AdmissionCase> {};

TEST_P(CaptureAdmission, BurstIsTakenOnlyWhenTheFlagsAllowIt) {
    const AdmissionCase& c = GetParam();
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        p.flags.TimerBusy = c.timerBusy;
        p.flags.KeyboardBusy = c.keyboardBusy;
        p.flags.LearningInProgress = c.learning;
        p.flags.CaptureBusy = c.captureBusy;
        p.serial.ReceptionEnabled = c.receptionEnabled;
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(3));
        pc.RunUntil(edges.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, c.taken ? 67 : -1);
        // Every entry ended its interrupt, taken or not.
        EXPECT_EQ(pc.Pic().MasterIsr(), 0);
        if (c.captureBusy || !c.receptionEnabled) {
            // Only the end of interrupt: the UART was not read.
            EXPECT_NE(pc.Com(1).PeekMsr() & 0x02, 0);
        }
        // Once the flags clear, the next burst is captured.
        p.flags.TimerBusy = p.flags.KeyboardBusy = p.flags.LearningInProgress = p.flags.CaptureBusy = 0;
        p.serial.ReceptionEnabled = 1;
        InPort8(0x3F8 + kUartMsr);  // what an earlier pass would have consumed
        edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, {600us, 600us, 600us, 600us});
        pc.RunUntil(edges.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 4);
    });
}

INSTANTIATE_TEST_SUITE_P(
    , CaptureAdmission,
    testing::Values(AdmissionCase{"Free", 0, 0, 0, 0, 1, true}, AdmissionCase{"TimerBusy", 1, 0, 0, 0, 1, false},
                    AdmissionCase{"KeyboardBusy", 0, 1, 0, 0, 1, false},
                    AdmissionCase{"KeyboardBusyWhileLearning", 0, 1, 1, 0, 1, true},
                    AdmissionCase{"TimerBusyWhileLearning", 1, 0, 1, 0, 1, true},
                    AdmissionCase{"CaptureBusy", 0, 0, 0, 1, 1, false},
                    AdmissionCase{"ReceptionSuspended", 0, 0, 0, 0, 0, false}),
    [](const testing::TestParamInfo<AdmissionCase>& info) { return std::string(info.param.name); });

TEST(Capture, LearningFormsTheCodeAtOnceEvenWhileDosIsBusy) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        p.flags.LearningInProgress = 1;
        pc.SetInDos(1);
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(9));
        pc.RunUntil(edges.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
        EXPECT_EQ(p.decoder.LastIrCode, test::NecCode(9));
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        pc.SetInDos(0);
    });
}

}  // namespace
