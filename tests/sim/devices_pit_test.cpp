#include <gtest/gtest.h>

#include "sim/devices/pit8254.h"

namespace {

using sim::Pit8254;

struct EdgeCounter : sim::IrqLines {
    bool level = false;
    int rising = 0;
    void SetIrq(int line, bool value) override {
        if (line != 0) return;
        if (value && !level) ++rising;
        level = value;
    }
};

// The first virtual time at which `clock` input clocks have passed.
uint64_t At(uint64_t clock) { return (clock * 1000000000ull + 1193179) / 1193180; }

struct PitTest : ::testing::Test {
    // Must stay declared before pit: members are built in declaration order, and pit is
    // constructed with it.
    EdgeCounter irq;
    Pit8254 pit{irq};
    // The system-timer read: read-back of channel 0, then status, low, high.
    struct ReadBack {
        uint8_t status;
        uint16_t count;
    };
    // Uses up all that the read-back command latched, in the order the chip hands it out. A caller
    // that stopped after the status would leave the count latched for the next read.
    ReadBack Latch(uint64_t now) {
        pit.Write(0x43, 0xC2, now);
        ReadBack r;
        r.status = pit.Read(0x40, now);
        r.count = pit.Read(0x40, now);
        r.count = static_cast<uint16_t>(r.count | pit.Read(0x40, now) << 8);
        return r;
    }
    // Clocks into the present period as the program computes them.
    static uint32_t Elapsed(ReadBack r) {
        // Mode 3 counts down by two and runs through the count twice per period, so the difference
        // is halved and OUT low adds the first half. At clock 32769 the count is FFFEh: 65536 -
        // 65534 = 2, halved 1, plus 32768 gives 32769.
        uint32_t elapsed = 65536u - r.count;
        if ((r.status & 0x06) == 0x06) {
            elapsed /= 2;
            if (!(r.status & 0x80)) elapsed += 32768;
        }
        return elapsed;
    }
};

TEST(Pit8254Clock, ClocksFollowTheVirtualNanoseconds) {
    EXPECT_EQ(Pit8254::ClocksAt(0), 0u);
    EXPECT_EQ(Pit8254::ClocksAt(1000000000ull), 1193180u);
    // One clock lasts about 838.1 ns, so 838 ns is still short of the first and 839 ns is past it.
    EXPECT_EQ(Pit8254::ClocksAt(838), 0u);
    EXPECT_EQ(Pit8254::ClocksAt(839), 1u);
    // Far beyond 64-bit products of ns and Hz.
    EXPECT_EQ(Pit8254::ClocksAt(1000000000ull * 100000000ull), 1193180ull * 100000000ull);
    for (uint64_t clock : {1ull, 65536ull, 123456789ull}) {
        // TimeOfClock has to round up to the first nanosecond of the clock; one nanosecond earlier
        // still belongs to the clock before.
        EXPECT_EQ(Pit8254::ClocksAt(Pit8254::TimeOfClock(clock)), clock);
        EXPECT_EQ(Pit8254::ClocksAt(Pit8254::TimeOfClock(clock) - 1), clock - 1);
    }
}

TEST_F(PitTest, ResetStateIsModeThreeCountingByTwo) {
    struct Case {
        uint64_t clock;
        uint8_t status;
        uint16_t count;
    };
    const Case cases[] = {
        {0, 0xB6, 0x0000},     {1, 0xB6, 0xFFFE},     {100, 0xB6, 65536 - 200},
        {32767, 0xB6, 0x0002}, {32768, 0x36, 0x0000}, {32769, 0x36, 0xFFFE},
        {65535, 0x36, 0x0002}, {65536, 0xB6, 0x0000}, {65536 * 7 + 40000, 0x36, 65536 - 2 * (40000 - 32768)},
    };
    for (const Case& c : cases) {
        const ReadBack r = Latch(At(c.clock));
        EXPECT_EQ(r.status, c.status) << c.clock;
        EXPECT_EQ(r.count, c.count) << c.clock;
        // At the reload instants the counter holds 65536 and reads 0000.
        if (r.count != 0) {
            // With a count of 0 Elapsed would give 32768 at clock 0 and 65536 at clock 32768, so
            // those instants are left out.
            EXPECT_EQ(Elapsed(r), c.clock % 65536) << c.clock;
        }
    }
}

TEST_F(PitTest, ModeTwoCountsDownByOneFromTheWrite) {
    const uint64_t start = At(1000);
    // Control word 34h selects channel 0, low byte then high byte, mode 2. The count of 0 written
    // next stands for 65536.
    pit.Write(0x43, 0x34, start);
    pit.Write(0x40, 0x00, start);
    pit.Write(0x40, 0x00, start);
    EXPECT_EQ(pit.Mode(0), 2);
    EXPECT_EQ(pit.Channel0Period(), 65536u);
    struct Case {
        uint64_t k;
        uint8_t status;
        uint16_t count;
    };
    const Case cases[] = {
        {0, 0xF4, 0x0000},  // null count until the first clock
        {1, 0xB4, 0xFFFF}, {2, 0xB4, 0xFFFE}, {40000, 0xB4, 65536 - 40000},
        {65535, 0x34, 0x0001},  // OUT low for the clock at count 1
        {65536, 0xB4, 0x0000}, {65537, 0xB4, 0xFFFF},
    };
    for (const Case& c : cases) {
        const ReadBack r = Latch(At(1000 + c.k));
        EXPECT_EQ(r.status, c.status) << c.k;
        EXPECT_EQ(r.count, c.count) << c.k;
    }
}

TEST_F(PitTest, ReadBackHoldsStatusAndCountUntilRead) {
    pit.Write(0x43, 0xC2, At(10));
    EXPECT_EQ(pit.Read(0x40, At(5000)), 0xB6);
    pit.Write(0x43, 0xD2, At(6000));  // ignored: the count is still latched
    // Still the count of clock 10: 65536 - 20 = FFECh, so ECh comes first and then FFh, although
    // the reads are thousands of clocks later.
    EXPECT_EQ(pit.Read(0x40, At(7000)), (65536 - 20) & 0xFF);
    EXPECT_EQ(pit.Read(0x40, At(8000)), (65536 - 20) >> 8);
    // Unlatched reads follow the counter.
    EXPECT_EQ(pit.Read(0x40, At(9000)), (65536 - 18000) & 0xFF);
    // Both bytes are read at the same clock because an unlatched counter runs on between reads,
    // and the halves could come from two different counts.
    EXPECT_EQ(pit.Read(0x40, At(9000)), (65536 - 18000) >> 8);
    // The counter latch command latches the count alone.
    pit.Write(0x43, 0x00, At(10000));
    EXPECT_EQ(pit.Read(0x40, At(12000)), (65536 - 20000) & 0xFF);
    EXPECT_EQ(pit.Read(0x40, At(12000)), (65536 - 20000) >> 8);
}

TEST_F(PitTest, Irq0EdgesAtExactTimesOfEachPeriod) {
    for (int period = 1; period <= 5; ++period) {
        const uint64_t next = pit.NextEventTime();
        EXPECT_EQ(next, At(65536ull * period));
        pit.Advance(next - 1);
        EXPECT_EQ(irq.rising, period - 1);
        pit.Advance(next);
        EXPECT_EQ(irq.rising, period);
    }
    // About 18.2065 Hz: over 1000 s of virtual time, 18206 edges.
    while (pit.NextEventTime() <= 1000000000000ull) pit.Advance(pit.NextEventTime());
    // 1000 s are 1,193,180,000 clocks; divided by 65536 that is 18206.48. The five periods stepped
    // through above are part of the total.
    EXPECT_EQ(irq.rising, 18206);
    EXPECT_EQ(pit.NextEventTime(), At(65536ull * 18207));
}

TEST_F(PitTest, SkippedPeriodsStillReachThePicAsAnEdge) {
    pit.Advance(At(65536ull * 3 + 100));  // OUT high again, several periods later
    // Three periods have ended but one Advance gives one edge: ticks that were skipped are not
    // made up.
    EXPECT_EQ(irq.rising, 1);
    EXPECT_TRUE(irq.level);
    pit.Advance(At(65536ull * 9 + 100));
    EXPECT_EQ(irq.rising, 2);
}

TEST_F(PitTest, SwitchingToModeTwoKeepsTheTickRate) {
    // In mode 3's low half the control word raises OUT: one edge at once.
    const uint64_t write = At(65536ull * 2 + 40000);
    pit.Advance(write);
    const int before = irq.rising;
    pit.Write(0x43, 0x34, write);
    EXPECT_EQ(irq.rising, before + 1);
    EXPECT_EQ(pit.NextEventTime(), sim::kNever);  // waiting for the count
    pit.Write(0x40, 0x00, write);
    pit.Write(0x40, 0x00, write);
    // The new period counts from this write, not from the end of the mode 3 period it cut short.
    const uint64_t start = Pit8254::ClocksAt(write);
    EXPECT_EQ(pit.NextEventTime(), At(start + 65536));
    pit.Advance(At(start + 65536));
    EXPECT_EQ(irq.rising, before + 2);
    EXPECT_EQ(pit.NextEventTime(), At(start + 2 * 65536));
}

TEST_F(PitTest, NewCountInModeTwoWaitsForTheEndOfThePeriod) {
    pit.Write(0x43, 0x34, 0);
    pit.Write(0x40, 0x00, 0);
    pit.Write(0x40, 0x00, 0);
    pit.Write(0x40, 0xE8, At(100));
    pit.Write(0x40, 0x03, At(100));  // 1000
    // The count written at clock 100 leaves the running period alone, so 65336 is read here. The
    // 1000 takes over at clock 65536, and one clock later 999 is read.
    EXPECT_EQ(Latch(At(200)).count, 65536 - 200);
    EXPECT_EQ(pit.NextEventTime(), At(65536));
    pit.Advance(At(65536));
    EXPECT_EQ(pit.NextEventTime(), At(65536 + 1000));
    EXPECT_EQ(Latch(At(65536 + 1)).count, 999);
}

TEST_F(PitTest, ModeZeroRaisesOutOnceAtTerminalCount) {
    pit.Write(0x43, 0x30, 0);
    EXPECT_FALSE(irq.level);
    pit.Write(0x40, 0x10, 0);
    pit.Write(0x40, 0x00, 0);  // 16
    EXPECT_EQ(pit.NextEventTime(), At(16));
    pit.Advance(At(16));
    EXPECT_EQ(irq.rising, 1);
    EXPECT_EQ(pit.NextEventTime(), sim::kNever);
    // Four clocks past zero: 16 - 20 = -4, which is FFFCh in 16 bits. No further edge comes of it.
    EXPECT_EQ(Latch(At(20)).count, 0xFFFC);  // keeps counting, wrapped
}

TEST_F(PitTest, OddSquareWaveIsHighOneClockLonger) {
    pit.Write(0x43, 0x16, 0);  // low byte only, mode 3
    pit.Write(0x40, 5, 0);
    // A count of 5 splits into 3 clocks high and 2 low; the last entry is already the next period,
    // whose rise is the event at clock 5.
    const bool expected_out[] = {true, true, true, false, false, true};
    for (uint64_t k = 0; k < 6; ++k) EXPECT_EQ(pit.Out(0, At(k)), expected_out[k]) << k;
    EXPECT_EQ(pit.NextEventTime(), At(5));
}

TEST_F(PitTest, GateStartsChannelTwo) {
    pit.Write(0x43, 0xB6, 0);
    pit.Write(0x42, 0x00, 0);
    pit.Write(0x42, 0x01, 0);  // 256
    // The gate is still low, so 50 clocks leave the count untouched. Once it opens at clock 100,
    // 10 clocks by two take off 20, and OUT falls after half of 256, at clock 228.
    EXPECT_EQ(pit.CurrentCount(2, At(50)), 256);
    pit.SetGate(2, true, At(100));
    EXPECT_EQ(pit.CurrentCount(2, At(110)), 256 - 20);
    EXPECT_FALSE(pit.Out(2, At(100 + 128)));
    EXPECT_EQ(irq.rising, 0);  // channel 2 drives nothing
}

}  // namespace
