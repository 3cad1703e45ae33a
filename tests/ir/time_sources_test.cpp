// The time-stamp sources: the system-timer arithmetic, stamps read back from
// the simulated timer, the real-time clock's count and set-up, and the
// calibration of the time-stamp counter.
#include <gtest/gtest.h>

#include <vector>

#include "platform/real.h"
#include "platform/vectors.h"
#include "tests/ir/reception_rig.h"

namespace {

using sim::kMs;
using sim::kUs;
using test::ReceptionRig;

struct PitCase {
    uint32_t tick;
    uint8_t status;
    uint16_t count;
    uint32_t stamp;
};

TEST(TimeSources, SystemTimerStampFromTickStatusAndCount) {
    const PitCase cases[] = {
        {5, 0xB4, 0xFFFF, 327681},       // mode 2: one clock into tick 5
        {32773, 0xB4, 0xFFFF, 327681},   // only 15 bits of the tick count
        {0, 0x96, 0x8000, 16384},        // mode 3, OUT high: first half
        {0, 0x16, 0x8000, 49152},        // mode 3, OUT low: second half
        {7, 0x34, 0x0000, 7u << 16},     // count 0: the period has just begun
        {7, 0x96, 0x0000, 7u << 16},     // ... in mode 3, first half
        {7, 0x16, 0x0000, (7u << 16) | 32768},
        {0x7FFF, 0xB4, 0x0001, 0x7FFFFFFF},  // the largest stamp
    };
    for (const PitCase& c : cases)
        EXPECT_EQ(PitTimeStamp(c.tick, c.status, c.count), c.stamp)
            << "tick " << c.tick << " status " << int(c.status) << " count " << c.count;
}

TEST(TimeSources, SystemTimerStampsFollowTheTimerAcrossTicksAndTheWrap) {
    // Every stamp equals the clocks since a first reading, as of the moment
    // its count was latched, modulo 2^31; ticks fall between the reads of
    // several of them.
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingTime);
        pc.SetTickCount(0x7FFD);
        std::vector<int64_t> stamps;
        std::vector<uint64_t> latches;  // the moment of each stamp's last latch
        for (int i = 0; i < 400; ++i) {
            const size_t before = pc.Pit().WriteLog().size();
            stamps.push_back(ReadTimeStamp(p));
            const auto& log = pc.Pit().WriteLog();
            uint64_t latch = 0;
            for (size_t j = before; j < log.size(); ++j)
                if (log[j].port == 0x43 && log[j].value == 0xC2) latch = log[j].time;
            latches.push_back(latch);
            pc.AdvanceBy(997 * kUs + static_cast<uint64_t>(i % 7) * 131);
        }
        int wraps = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            const int64_t clocks =
                static_cast<int64_t>(sim::Pit8254::ClocksAt(latches[i]) - sim::Pit8254::ClocksAt(latches[0]));
            EXPECT_EQ(stamps[i], (stamps[0] + clocks) % 0x80000000LL) << "read " << i;
            if (stamps[i] < stamps[i - 1]) ++wraps;
        }
        EXPECT_EQ(wraps, 1);
    });
}

TEST(TimeSources, TickBetweenTheTwoTickReadsRepeatsTheRead) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingTime);
        // Read right across the next timer interrupt, starting a little
        // earlier each time, until one read spans it.
        const uint64_t period = sim::Pit8254::TimeOfClock(65536);
        bool repeated = false;
        for (uint64_t lead = 1500; lead > 0 && !repeated; lead -= 100) {
            // The next rising edge of OUT: the end of the present period.
            const uint16_t count = pc.Pit().CurrentCount(0, pc.Now());
            const uint64_t wrap = pc.Now() + sim::Pit8254::TimeOfClock(count == 0 ? 65536 : count);
            pc.RunUntil(wrap - lead);
            const size_t before = pc.Pit().WriteLog().size();
            const TimeStamp t = ReadTimeStamp(p);
            size_t latches = 0;
            uint64_t last = 0;
            for (size_t i = before; i < pc.Pit().WriteLog().size(); ++i)
                if (pc.Pit().WriteLog()[i].value == 0xC2) ++latches, last = pc.Pit().WriteLog()[i].time;
            if (latches > 1) {
                repeated = true;
                // The stamp is that of the last latch, in the new tick.
                const uint32_t tick = pc.TickCount();
                EXPECT_EQ(t >> 16, tick & 0x7FFF);
                EXPECT_LT(t & 0xFFFF, 200);
                EXPECT_GT(last, wrap);
            }
            pc.RunUntil(pc.Now() + period / 2);
        }
        EXPECT_TRUE(repeated);
    });
}

TEST(TimeSources, RtcTimingHooksItsVectorAndCountsPeriodicInterrupts) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        const FarPtr original = pc.Vector(0x70);
        pc.Rtc().Poke(0x0A, 0x26);
        pc.Rtc().Poke(0x0B, 0xFA);
        rig.Install(kTimingRtc);
        EXPECT_EQ(pc.Vector(0x70), RtcHookAddress(p));
        EXPECT_EQ(p.timing.OldRtcVector, original);
        EXPECT_EQ(pc.Pic().SlaveMask() & 0x01, 0);
        EXPECT_EQ(pc.Pic().MasterMask() & 0x04, 0);
        EXPECT_EQ(pc.Rtc().Peek(0x0A), 0x23);
        EXPECT_EQ(pc.Rtc().Peek(0x0B), 0x82) << "every RTC interrupt off until a capture";
        EXPECT_EQ(p.timing.RtcTickCount, 1);

        RtcPeriodicOn();
        EXPECT_EQ(pc.Rtc().Peek(0x0B), 0xC2);
        const uint64_t flagsBefore = pc.Rtc().PeriodicFlagsSet();
        pc.RunUntil(pc.Now() + 10 * kMs);
        DisableInterrupts();
        RtcPeriodicOff();
        EnableInterrupts();
        EXPECT_EQ(pc.Rtc().Peek(0x0B), 0x82);
        const uint64_t flags = pc.Rtc().PeriodicFlagsSet() - flagsBefore;
        EXPECT_NEAR(static_cast<double>(flags), 82.0, 1.0);
        EXPECT_EQ(p.timing.RtcTickCount, 1 + static_cast<int32_t>(flags));
        EXPECT_EQ(ReadTimeStamp(p), p.timing.RtcTickCount);
        EXPECT_EQ(pc.Pic().MasterIsr(), 0);
        EXPECT_EQ(pc.Pic().SlaveIsr(), 0);

        rig.Remove();
        EXPECT_EQ(pc.Vector(0x70), original);
        EXPECT_EQ(pc.Rtc().Peek(0x0A), 0x23) << "the rate stays";
        EXPECT_EQ(pc.Pic().SlaveMask() & 0x01, 0) << "IRQ 8 stays unmasked";
    });
}

TEST(TimeSources, RtcPeriodicOffWithInterruptsEnabledLeavesRegisterBRight) {
    // The capture turns the periodic interrupt off with interrupts enabled,
    // while it still comes every 122 us; RtcHook selects register C on the
    // same index port. Swept over one period, every moment must end with
    // PIE off and the clock's mode bits (SET, 24/12, DM, DSE) unchanged.
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    rig.Run([&] {
        pc.Rtc().Poke(0x0B, 0x02);
        rig.Install(kTimingRtc);
        const uint64_t base = pc.Now() + 1 * kMs;
        for (uint64_t step = 0; step < 260; ++step) {
            RtcPeriodicOn();
            pc.AdvanceTo(base + step * 2 * kMs + step * 500);
            RtcPeriodicOff();
            ASSERT_EQ(pc.Rtc().Peek(0x0B), 0x02) << "step " << step;
        }
        rig.Remove();
    });
}

TEST(TimeSources, RtcSetUpDoesNothingForOtherSources) {
    for (uint8_t setting : {kTimingTime, kTimingAuto}) {
        ReceptionRig rig;
        sim::SimPc& pc = rig.pc();
        Program& p = rig.program();
        rig.Run([&] {
            const FarPtr original = pc.Vector(0x70);
            const size_t accesses = pc.Rtc().AccessLog().size();
            rig.Install(setting);
            InstallRtcTiming(p);
            EXPECT_EQ(pc.Vector(0x70), original);
            RemoveRtcTiming(p);
            EXPECT_EQ(pc.Vector(0x70), original);
            EXPECT_EQ(pc.Rtc().AccessLog().size(), accesses);
        });
    }
}

// DOSBox may leave vector 70h at 0000:0000: after removal it is empty again
// and IRQ 8 masked, so nothing points into the ended program.
TEST(TimeSources, AnEmptyRtcVectorIsSetBackAndItsLineMaskedAtRemoval) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    pc.SetVectorRaw(0x70, FarPtr{0, 0});
    rig.Run([&] {
        rig.Install(kTimingRtc);
        EXPECT_EQ(pc.Vector(0x70), RtcHookAddress(rig.program()));
        EXPECT_EQ(pc.Pic().SlaveMask() & 0x01, 0);
        rig.Remove();
        EXPECT_EQ(pc.Vector(0x70), (FarPtr{0, 0}));
        EXPECT_NE(pc.Pic().SlaveMask() & 0x01, 0);
    });
}

class Calibration : public testing::TestWithParam<uint64_t> {};

TEST_P(Calibration, MeasuresTheCounterOverOneTimerPeriod) {
    const uint64_t hz = GetParam();
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    pc.SetProcessor(sim::Processor::Pentium, hz);
    Program& p = rig.program();
    rig.Run([&] {
        const FarPtr timer = pc.Vector(0x08);
        const uint8_t mask = pc.Pic().MasterMask();
        const uint32_t ticks = pc.TickCount();
        p.timing.PentiumTiming = true;
        const Real cps = GetCountsPerSecond(p);
        // One count of the counter in the period is 1193180 / 65536 Hz.
        EXPECT_NEAR(static_cast<double>(RoundToInt64(cps)), static_cast<double>(hz), 2 * 18.3);
        EXPECT_EQ(pc.Vector(0x08), timer);
        EXPECT_EQ(pc.Pic().MasterMask(), mask);
        EXPECT_EQ(pc.TickCount(), ticks + 3) << "the BIOS saw every tick";
        EXPECT_NEAR(static_cast<double>(p.calibration.clocks), hz * 65536.0 / 1193180.0, 2.0);
    });
}

INSTANTIATE_TEST_SUITE_P(, Calibration, testing::Values(100000000ull, 66666667ull, 233000000ull));

// A counter's stamp is the value of its Real: from 2^53 up the bits below
// the Real's last place round to nearest, ties to the even neighbour.
TEST(TimeSources, CounterStampIsTheValueOfItsReal) {
    const struct {
        uint64_t counter;
        int64_t stamp;
    } cases[] = {
        {0, 0},
        {(1ull << 32) + 7, (1ll << 32) + 7},
        {(1ull << 53) - 1, (1ll << 53) - 1},
        {(1ull << 53) + 1, 1ll << 53},              // a tie: the even neighbour below
        {(1ull << 53) + 3, (1ll << 53) + 4},        // a tie: the even neighbour above
        {(1ull << 54) + 1, 1ll << 54},              // below half of the step of 4
        {(1ull << 54) + 3, (1ll << 54) + 4},        // above half
        {(1ull << 54) + 6, (1ll << 54) + 8},        // a tie, rounded up to even
        {(1ull << 62) + 1023, (1ll << 62) + 1024},  // steps of 1024
        {(1ull << 63) - 513, INT64_MAX - 1023},
    };
    for (const auto& c : cases) EXPECT_EQ(CounterStamp(c.counter), c.stamp) << c.counter;
    // Against the conversion itself, across every step size.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t counter = (x >> 1) >> (i % 12);
        if (counter >= (1ull << 63) - 512) continue;  // rounds to 2^63: no stamp
        const int64_t stamp = CounterStamp(counter);
        ASSERT_EQ(RealFromInt64(stamp).bits, RealFromUint64(counter).bits) << counter;
        ASSERT_EQ(stamp, RoundToInt64(RealFromUint64(counter))) << counter;
    }
}

TEST(TimeSources, FrequencyAndCaptureLimitsOfEachSource) {
    struct Case {
        uint8_t setting;
        uint32_t hz;
        int64_t firstEdge, gap;
    };
    const Case cases[] = {{kTimingTime, 1193180, 35795, 15273}, {kTimingRtc, 8192, 246, 105}};
    // Halves round away from zero; a counter above 71 GHz keeps 2^31 - 1.
    const struct {
        uint64_t hz;
        int32_t firstEdge, gap;
    } counters[] = {{50, 2, 1}, {100000000, 3000000, 1280000}, {100000000000ull, 2147483647, 1280000000}};
    for (const auto& c : counters) {
        CaptureState capture{};
        SetCaptureTimeouts(capture, RealFromUint64(c.hz));
        EXPECT_EQ(capture.FirstEdgeTimeout, c.firstEdge) << c.hz;
        EXPECT_EQ(capture.GapTimeout, c.gap) << c.hz;
    }
    for (const Case& c : cases) {
        ReceptionRig rig;
        Program& p = rig.program();
        rig.Run([&] {
            p.config.TimingSource = c.setting;
            const Real cps = GetCountsPerSecond(p);
            EXPECT_EQ(RoundToInt64(cps), c.hz);
            SetCaptureTimeouts(p.capture, cps);
            EXPECT_EQ(p.capture.FirstEdgeTimeout, c.firstEdge);
            EXPECT_EQ(p.capture.GapTimeout, c.gap);
        });
    }
}

}  // namespace
