/*
 * Drives a simulated MC146818 clock chip through its index port 70h and data port 71h and checks
 * its flags and the line it raises. Time is an explicit nanosecond argument, so the tests move the
 * chip forward by passing later values of now or by calling Advance. The recorder keeps the level
 * of IRQ 8 and counts rising edges. Reading register C is part of the protocol: it clears the
 * flags and lets the line fall, so the order of reads and writes matters throughout.
 */
#include <gtest/gtest.h>

#include "sim/devices/rtc146818.h"

namespace {

using sim::Rtc146818;

struct IrqRecorder : sim::IrqLines {
    bool level = false;
    int rising = 0;
    void SetIrq(int line, bool value) override {
        if (line != 8) return;
        // Counts a low-to-high change, not a repeated high, because an edge-triggered controller
        // would see one request.
        if (value && !level) ++rising;
        level = value;
    }
};

// The time PF is set for the k-th time at 8192 Hz: ceil(k * 1e9 / 8192).
uint64_t Tick8192(uint64_t k) { return (k * 1000000000ull + 8191) / 8192; }

struct RtcTest : ::testing::Test {
    IrqRecorder irq;
    Rtc146818 rtc{irq};
    uint8_t ReadCmos(uint8_t reg, uint64_t now) {
        rtc.Write(0x70, reg, now);
        return rtc.Read(0x71, now);
    }
    void WriteCmos(uint8_t reg, uint8_t value, uint64_t now) {
        rtc.Write(0x70, reg, now);
        rtc.Write(0x71, value, now);
    }
    // The program's periodic on/off and rate set-up.
    void PeriodicOn(uint64_t now) {
        // Reading C first drops a stale PF; otherwise setting PIE would raise the line at once.
        ReadCmos(0x0C, now);
        // 0x87 keeps SET, DM, 24/12 and DSE and drops PIE, AIE, UIE and SQWE; 0x40 then sets PIE.
        // For example 0x3F becomes 0x07, then 0x47.
        WriteCmos(0x0B, (ReadCmos(0x0B, now) & 0x87) | 0x40, now);
    }
    void PeriodicOff(uint64_t now) {
        // PIE goes off before C is read, so a period ending in between cannot raise the line
        // again.
        WriteCmos(0x0B, ReadCmos(0x0B, now) & 0x87, now);
        ReadCmos(0x0C, now);
    }
    // Keeps the divider bits in the high half and replaces the rate: 0x26 becomes 0x23.
    void Rate8192(uint64_t now) { WriteCmos(0x0A, (ReadCmos(0x0A, now) & 0xF0) | 0x03, now); }
};

TEST_F(RtcTest, ResetRegisters) {
    EXPECT_EQ(ReadCmos(0x0A, 0), 0x26);
    EXPECT_EQ(ReadCmos(0x0B, 0), 0x02);
    EXPECT_EQ(ReadCmos(0x0D, 0), 0x80);
    EXPECT_EQ(ReadCmos(0x0C, 0), 0x00);
}

TEST_F(RtcTest, RateThreeSetsThePeriodicFlagEvery8192thOfASecond) {
    Rate8192(0);
    EXPECT_EQ(ReadCmos(0x0A, 0), 0x23);
    for (uint64_t k = 1; k <= 5; ++k) {
        // The first period is 122070.3 ns, rounded up to 122071, so the flag must still be clear
        // at 122070.
        EXPECT_EQ(ReadCmos(0x0C, Tick8192(k) - 1), 0x00) << k;
        EXPECT_EQ(ReadCmos(0x0C, Tick8192(k)), 0x40) << k;  // PF without PIE: no IRQF
        EXPECT_EQ(ReadCmos(0x0C, Tick8192(k)), 0x00) << k;  // the read cleared it
    }
    EXPECT_FALSE(irq.level);
    // Exact over a long run: one second is 8192 periods.
    const uint64_t before = rtc.PeriodicFlagsSet();
    // 8192 periods are exactly 1e9 ns, so this lands on period 8197, and 8197 - 5 = 8192 with no
    // rounding drift.
    rtc.Advance(Tick8192(5) + 1000000000ull);
    EXPECT_EQ(rtc.PeriodicFlagsSet() - before, 8192u);
}

TEST_F(RtcTest, PieGatesIrq8UntilRegisterCIsRead) {
    Rate8192(0);
    PeriodicOn(0);
    EXPECT_EQ(ReadCmos(0x0B, 0), 0x42);
    EXPECT_EQ(rtc.NextEventTime(), Tick8192(1));
    rtc.Advance(Tick8192(1));
    EXPECT_TRUE(irq.level);
    EXPECT_EQ(rtc.NextEventTime(), sim::kNever);  // the line is already high
    rtc.Advance(Tick8192(3));                     // stays high, one edge
    EXPECT_EQ(irq.rising, 1);
    // The handler's loop: read C until PF is clear.
    int ticks = 0;
    while (ReadCmos(0x0C, Tick8192(3) + 10) & 0x40) ++ticks;
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(irq.level);
    // Clearing the flags does not restart the period: the next event stays on the original grid.
    EXPECT_EQ(rtc.NextEventTime(), Tick8192(4));
    rtc.Advance(Tick8192(4));
    EXPECT_EQ(irq.rising, 2);
    PeriodicOff(Tick8192(4) + 10);
    EXPECT_FALSE(irq.level);
    EXPECT_EQ(rtc.NextEventTime(), sim::kNever);
    rtc.Advance(Tick8192(100));
    EXPECT_EQ(irq.rising, 2);
    EXPECT_EQ(ReadCmos(0x0C, Tick8192(100)), 0x40);  // PF still runs
}

TEST_F(RtcTest, EnablingPieWithAPendingFlagRaisesIrq8AtOnce) {
    Rate8192(0);
    rtc.Advance(Tick8192(1));
    // PF is already set here, so the write of PIE itself makes the edge, without waiting for
    // another period.
    WriteCmos(0x0B, 0x42, Tick8192(1));
    EXPECT_TRUE(irq.level);
    EXPECT_EQ(ReadCmos(0x0C, Tick8192(1)), 0xC0);
}

TEST_F(RtcTest, PeriodicOnAndOffKeepOnlyTheModeBits) {
    WriteCmos(0x0B, 0x3F, 0);  // AIE, UIE, SQWE, DM, 24/12, DSE
    PeriodicOn(0);
    EXPECT_EQ(ReadCmos(0x0B, 0), 0x47);
    PeriodicOff(0);
    EXPECT_EQ(ReadCmos(0x0B, 0), 0x07);
}

TEST_F(RtcTest, RateSelectTable) {
    struct Case {
        uint8_t rate;
        uint64_t hz;  // 0: off
    };
    const Case cases[] = {{0, 0}, {1, 256}, {2, 128}, {3, 8192}, {4, 4096}, {6, 1024}, {15, 2}};
    for (const Case& c : cases) {
        IrqRecorder r;
        Rtc146818 chip(r);
        chip.Poke(0x0A, static_cast<uint8_t>(0x20 | c.rate));
        chip.Poke(0x0B, 0x42);
        if (c.hz == 0) {
            EXPECT_EQ(chip.NextEventTime(), sim::kNever);
        } else {
            // Rounded up to whole nanoseconds: 1024 Hz gives 976562.5, so 976563.
            EXPECT_EQ(chip.NextEventTime(), (1000000000ull + c.hz - 1) / c.hz) << int(c.rate);
        }
    }
}

TEST_F(RtcTest, DividerInResetStopsTheFlags) {
    // 0x63 holds the divider in reset while selecting rate 3, so neither PIE nor UIE below can
    // bring an event.
    WriteCmos(0x0A, 0x63, 0);
    WriteCmos(0x0B, 0x52, 0);
    EXPECT_EQ(rtc.NextEventTime(), sim::kNever);
    EXPECT_EQ(ReadCmos(0x0C, 3000000000ull), 0x00);
}

TEST_F(RtcTest, UpdateEndedEverySecondWithAlarm) {
    WriteCmos(0x01, 0xC0, 0);  // alarm seconds: any
    WriteCmos(0x03, 0x00, 0);
    WriteCmos(0x05, 0x00, 0);
    WriteCmos(0x0B, 0x12, 0);  // UIE
    EXPECT_EQ(rtc.NextEventTime(), 1000000000ull);
    rtc.Advance(1000000000ull);
    EXPECT_TRUE(irq.level);
    // IRQF, PF, AF and UF together. AF is reported although AIE is off, since enables gate the
    // line and not the flags.
    EXPECT_EQ(ReadCmos(0x0C, 1000000000ull), 0xF0);  // PF runs at the reset rate too
}

TEST_F(RtcTest, IndexIgnoresTheNmiBitAndRamKeepsValues) {
    // Bit 7 of 0x8E masks the NMI; the low seven bits select register 0x0E.
    WriteCmos(0x8E, 0x5A, 0);
    EXPECT_EQ(rtc.Index(), 0x0E);
    EXPECT_TRUE(rtc.NmiMasked());
    EXPECT_EQ(ReadCmos(0x0E, 0), 0x5A);
    WriteCmos(0x7F, 0xA5, 0);
    EXPECT_EQ(ReadCmos(0x7F, 0), 0xA5);
    WriteCmos(0x0D, 0x00, 0);  // read-only
    EXPECT_EQ(ReadCmos(0x0D, 0), 0x80);
}

}  // namespace
