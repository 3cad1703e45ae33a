#include <gtest/gtest.h>

#include "sim/devices/absent_port.h"
#include "sim/devices/uart8250.h"

namespace {

using sim::Uart8250;

struct IrqRecorder : sim::IrqLines {
    std::vector<std::pair<int, bool>> changes;
    bool level[16] = {};
    void SetIrq(int line, bool value) override {
        changes.emplace_back(line, value);
        level[line] = value;
    }
};

constexpr uint16_t kBase = 0x3F8;

struct UartTest : ::testing::Test {
    IrqRecorder irq;
    Uart8250 uart{kBase, 4, irq};
    uint8_t In(int offset) { return uart.Read(static_cast<uint16_t>(kBase + offset), 0); }
    void Out(int offset, uint8_t value) { uart.Write(static_cast<uint16_t>(kBase + offset), value, 0); }
    // The program's installation: divisor 1, modem-status interrupt only,
    // DTR, RTS and OUT2 on, loopback off, causes drained.
    void Install() {
        In(0);
        Out(2, 0x00);
        Out(3, In(3) | 0x80);
        Out(0, 0x01);
        Out(1, 0x00);
        Out(3, In(3) & 0x7F);
        In(0);
        Out(1, 0x00);
        Out(4, 0x1F);
        Out(4, In(4) & 0x07);
        Out(1, 0x08);
        Out(4, In(4) | 0x03);
        for (int pass = 0; pass < 300 && !(In(2) & 1); ++pass) {
            In(6);
            In(5);
            In(0);
        }
        Out(4, (In(4) | 0x08) & 0x0F);
        Out(4, In(4) | 0x03);
    }
};

struct PinCase {
    const char* name;
    void (Uart8250::*set)(bool, uint64_t);
    uint8_t delta_on;   // delta bits after the pin goes active
    uint8_t delta_off;  // after it goes inactive again
    uint8_t level;
};

TEST_F(UartTest, InputChangesSetDeltaBitsThatAnMsrReadClears) {
    const PinCase cases[] = {
        {"CTS", &Uart8250::SetCts, 0x01, 0x01, 0x10},
        {"DSR", &Uart8250::SetDsr, 0x02, 0x02, 0x20},
        {"DCD", &Uart8250::SetDcd, 0x08, 0x08, 0x80},
        {"RI", &Uart8250::SetRi, 0x00, 0x04, 0x40},  // trailing edge only
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        IrqRecorder r;
        Uart8250 u(kBase, 4, r);
        (u.*c.set)(true, 10);
        EXPECT_EQ(u.Read(kBase + 6, 20), c.level | c.delta_on);
        EXPECT_EQ(u.Read(kBase + 6, 30), c.level);
        (u.*c.set)(false, 40);
        EXPECT_EQ(u.Read(kBase + 6, 50), c.delta_off);
        EXPECT_EQ(u.Read(kBase + 6, 60), 0x00);
    }
}

TEST_F(UartTest, DeltaBitsAccumulateUntilRead) {
    uart.SetCts(true, 0);
    uart.SetCts(false, 1);  // back where it was: the change is still reported
    uart.SetDsr(true, 2);
    EXPECT_EQ(In(6), 0x20 | 0x02 | 0x01);
    uart.SetModemInputs(false, true, false, 3);  // no change
    EXPECT_EQ(In(6), 0x20);
}

TEST_F(UartTest, ModemStatusCauseOnlyWithIerBitThree) {
    EXPECT_EQ(In(2), 0x01);
    uart.SetCts(true, 0);
    EXPECT_EQ(In(2), 0x01);  // delta set, cause not enabled
    Out(1, 0x08);
    EXPECT_EQ(In(2), 0x00);
    EXPECT_EQ(In(2), 0x00);  // reading the IIR does not end it
    In(6);
    EXPECT_EQ(In(2), 0x01);
    uart.SetCts(false, 0);
    Out(1, 0x00);
    EXPECT_EQ(In(2), 0x01);  // disabled again: nothing pending
    EXPECT_EQ(In(6) & 0x0F, 0x01);
}

TEST_F(UartTest, CausesReportedByPriority) {
    uart.SetDcd(true, 0);
    uart.InjectReceivedByte(0x41, 0);
    Out(1, 0x0F);  // enabling THRE makes it pending at once
    EXPECT_EQ(In(2), 0x04);
    uart.InjectReceivedByte(0x42, 0);  // overrun: a line-status cause
    EXPECT_EQ(In(2), 0x06);
    EXPECT_EQ(In(5) & 0x03, 0x03);
    EXPECT_EQ(In(2), 0x04);
    EXPECT_EQ(In(0), 0x42);
    EXPECT_EQ(In(2), 0x02);
    EXPECT_EQ(In(2), 0x00);  // the IIR read acknowledged THRE
    In(6);
    EXPECT_EQ(In(2), 0x01);
    EXPECT_EQ(In(5), 0x60);
    EXPECT_EQ(In(0), 0x42);  // RBR keeps its last byte
}

TEST_F(UartTest, IrqLineNeedsOut2AndNoLoopback) {
    Out(1, 0x08);
    uart.SetCts(true, 0);
    EXPECT_FALSE(irq.level[4]);
    Out(4, 0x0B);  // OUT2 connects the pending cause
    EXPECT_TRUE(irq.level[4]);
    Out(4, 0x03);
    EXPECT_FALSE(irq.level[4]);
    Out(4, 0x0B);
    In(6);  // the cause ends: the line falls
    EXPECT_FALSE(irq.level[4]);
    uart.SetCts(false, 0);
    EXPECT_TRUE(irq.level[4]);
    // Loopback disconnects the line even with OUT2 and a pending cause.
    Out(4, 0x1B);
    EXPECT_NE(In(2) & 1, 1);
    EXPECT_FALSE(irq.level[4]);
}

TEST_F(UartTest, LoopbackRoutesOutputsToInputsAndBack) {
    uart.SetModemInputs(false, true, false, 0);  // external DSR active
    In(6);
    Out(4, 0x1F);  // DTR, RTS, OUT1, OUT2 looped to DSR, CTS, RI, DCD
    EXPECT_EQ(In(6), 0xF0 | 0x01 | 0x08);
    uart.SetCts(true, 0);  // external pins are not seen in loopback
    EXPECT_EQ(In(6), 0xF0);
    Out(4, 0x1D);  // RTS off -> CTS off
    EXPECT_EQ(In(6), 0xE0 | 0x01);
    Out(4, In(4) & 0x07);  // loopback off: the external CTS and DSR again
    EXPECT_EQ(In(6), 0x30 | 0x01 | 0x04 | 0x08);
    EXPECT_EQ(uart.Mcr(), 0x05);
}

TEST_F(UartTest, InstallationThenEveryPinChangeIsANewEdge) {
    uart.SetCts(true, 0);  // a stale change from before installation
    Install();
    EXPECT_EQ(uart.Divisor(), 1);
    EXPECT_EQ(uart.Ier(), 0x08);
    EXPECT_EQ(uart.Mcr(), 0x0F);
    EXPECT_EQ(uart.Lcr(), 0x03);
    EXPECT_FALSE(irq.level[4]);
    irq.changes.clear();
    for (int edge = 0; edge < 3; ++edge) {
        uart.SetCts(edge % 2 == 0 ? false : true, 0);
        EXPECT_TRUE(irq.level[4]);
        EXPECT_EQ(In(2), 0x00);
        EXPECT_EQ(In(6) & 0x01, 0x01);
        EXPECT_EQ(In(2), 0x01);
    }
    EXPECT_EQ(irq.changes.size(), 6u);
}

TEST_F(UartTest, DivisorLatchSharesOffsetsZeroAndOne) {
    Out(1, 0x05);
    Out(3, 0x83);
    Out(0, 0x34);
    Out(1, 0x12);
    EXPECT_EQ(In(0), 0x34);
    EXPECT_EQ(In(1), 0x12);
    Out(3, 0x03);
    EXPECT_EQ(uart.Divisor(), 0x1234);
    EXPECT_EQ(In(1), 0x05);
    EXPECT_EQ(uart.Ier(), 0x05);
    ASSERT_EQ(uart.WriteLog().size(), 5u);
    EXPECT_TRUE(uart.WriteLog()[2].dlab);
    EXPECT_FALSE(uart.WriteLog()[0].dlab);
    Out(7, 0x5A);
    EXPECT_EQ(In(7), 0x5A);
}

TEST(AbsentPort, ReadsFloatingBus) {
    sim::AbsentPort none(0x3E8, 0x3EF);
    EXPECT_TRUE(none.Claims(0x3EC));
    EXPECT_FALSE(none.Claims(0x3F8));
    none.Write(0x3EC, 0x00, 0);
    EXPECT_EQ(none.Read(0x3EA, 0), 0xFF);  // IIR bit 0 set: nothing pending
}

}  // namespace
