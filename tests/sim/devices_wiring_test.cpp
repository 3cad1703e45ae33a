// The devices wired to the interrupt controllers as on a PC/AT, driven with
// the port sequences of the program's handlers.
#include <gtest/gtest.h>

#include "sim/devices/irq_wired_or.h"
#include "sim/devices/pic8259.h"
#include "sim/devices/pit8254.h"
#include "sim/devices/rtc146818.h"
#include "sim/devices/uart8250.h"

namespace {

struct Machine : ::testing::Test {
    sim::Pic8259Pair pic{0xFF, 0xFF};
    sim::IrqWiredOr bus{pic};
    sim::Uart8250 com1{0x3F8, 4, bus.AddInput()};
    sim::Uart8250 com3{0x3E8, 4, bus.AddInput()};
    sim::Rtc146818 rtc{bus.AddInput()};
    sim::Pit8254 pit{bus.AddInput()};

    void Out(sim::Device& d, uint16_t port, uint8_t value) { d.Write(port, value, 0); }
    uint8_t In(sim::Device& d, uint16_t port) { return d.Read(port, 0); }
    void DrainCom1() {
        while (!(In(com1, 0x3FA) & 1)) {
            In(com1, 0x3FE);
            In(com1, 0x3FD);
            In(com1, 0x3F8);
        }
    }
};

TEST_F(Machine, SecondPortOnTheSameLineIsSilencedByItsOut2) {
    // The other port of the pair was left with OUT2 on and a pending cause.
    Out(com3, 0x3E9, 0x08);
    Out(com3, 0x3EC, 0x08);
    com3.SetDcd(true, 0);
    EXPECT_TRUE(bus.Level(4));
    Out(com3, 0x3EC, In(com3, 0x3EC) & 0x07);
    EXPECT_FALSE(bus.Level(4));
}

TEST_F(Machine, PinChangesWhileACauseIsPendingGiveNoNewRequest) {
    Out(com1, 0x3F9, 0x08);
    Out(com1, 0x3FC, 0x0B);
    Out(pic, 0x21, In(pic, 0x21) & ~0x10);
    com1.SetCts(true, 0);
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(pic.Acknowledge(), 0x0C);
    Out(pic, 0x20, 0x64);  // the handler's EOI comes first
    com1.SetCts(false, 0);  // the line is still high: no new edge
    EXPECT_FALSE(pic.InterruptPending());
    DrainCom1();
    EXPECT_FALSE(pic.InterruptPending());
    com1.SetCts(true, 0);  // after the drain the next change is a new request
    EXPECT_TRUE(pic.InterruptPending());
}

TEST_F(Machine, RtcReachesVector70hThroughTheCascade) {
    Out(rtc, 0x70, 0x0A);
    Out(rtc, 0x71, 0x23);
    Out(rtc, 0x70, 0x0B);
    Out(rtc, 0x71, 0x42);
    Out(pic, 0xA1, In(pic, 0xA1) & ~0x01);
    Out(pic, 0xA0, 0x60);
    Out(pic, 0x21, In(pic, 0x21) & ~0x04);
    const uint64_t t = rtc.NextEventTime();
    rtc.Advance(t);
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(pic.Acknowledge(), 0x70);
    Out(rtc, 0x70, 0x0C);
    EXPECT_EQ(rtc.Read(0x71, t) & 0x40, 0x40);
    Out(pic, 0x20, 0x62);
    Out(pic, 0xA0, 0x60);
    EXPECT_EQ(pic.MasterIsr(), 0x00);
    EXPECT_EQ(pic.SlaveIsr(), 0x00);
    rtc.Advance(rtc.NextEventTime());
    EXPECT_EQ(pic.Acknowledge(), 0x70);
}

TEST_F(Machine, TimerTicksOnlyWithIrq0Open) {
    Out(pic, 0x21, 0xFE);  // the calibration mask
    pit.Advance(pit.NextEventTime());
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(pic.Acknowledge(), 0x08);
    Out(pic, 0x20, 0x20);
    pit.Advance(pit.NextEventTime());
    EXPECT_EQ(pic.Acknowledge(), 0x08);
}

}  // namespace
