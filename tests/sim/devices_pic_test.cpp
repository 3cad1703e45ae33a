#include <gtest/gtest.h>

#include "sim/devices/pic8259.h"

namespace {

// Opens every line so the tests choose what to mask.
struct PicTest : ::testing::Test {
    sim::Pic8259Pair pic{0x00, 0x00};
    // A fresh rising edge; the line stays high, as a request needs it to
    // until the acknowledge.
    void Pulse(int line) {
        pic.SetIrq(line, false);
        pic.SetIrq(line, true);
    }
    uint8_t Ack() { return pic.Acknowledge(); }
};

TEST(Pic8259PairReset, StateAsTheBiosLeavesIt) {
    sim::Pic8259Pair pic;
    EXPECT_EQ(pic.Read(0x21, 0), 0xB8);
    EXPECT_EQ(pic.Read(0xA1, 0), 0xFF);
    pic.SetIrq(0, true);
    EXPECT_EQ(pic.Acknowledge(), 0x08);
    pic.SetIrq(8, true);  // masked at the slave
    EXPECT_FALSE(pic.InterruptPending());
}

TEST_F(PicTest, MaskedRequestWaitsInIrrUntilUnmasked) {
    pic.Write(0x21, 0x10, 0);
    Pulse(4);
    EXPECT_FALSE(pic.InterruptPending());
    EXPECT_EQ(pic.Read(0x20, 0), 0x10);  // IRR by default
    // The read-AND-write the program uses to open one line.
    pic.Write(0x21, pic.Read(0x21, 0) & ~0x10, 0);
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(Ack(), 0x0C);
    EXPECT_EQ(pic.MasterIsr(), 0x10);
    EXPECT_EQ(pic.MasterIrr(), 0x00);
}

TEST_F(PicTest, LowerPriorityWaitsForTheEoiOfTheLevelInService) {
    Pulse(4);
    EXPECT_EQ(Ack(), 0x0C);
    Pulse(5);
    EXPECT_FALSE(pic.InterruptPending());
    Pulse(3);  // higher priority nests
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(Ack(), 0x0B);
    EXPECT_EQ(pic.MasterIsr(), 0x18);
    pic.Write(0x20, 0x63, 0);
    EXPECT_FALSE(pic.InterruptPending());  // 4 still in service
    pic.Write(0x20, 0x64, 0);
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(Ack(), 0x0D);
}

struct EoiCase {
    uint8_t command;
    uint8_t isr_after;
    int cleared;
};

TEST_F(PicTest, EndOfInterruptCommands) {
    const EoiCase cases[] = {
        {0x20, 0x10, 1},  // non-specific: the highest level in service
        {0x61, 0x10, 1},
        {0x64, 0x02, 4},  // specific: only that level
        {0x65, 0x12, -1},
        {0xA0, 0x10, 1},  // rotating forms still end the interrupt
        {0xE4, 0x02, 4},
        {0xC4, 0x12, -1},  // set priority: no end of interrupt
    };
    for (const EoiCase& c : cases) {
        sim::Pic8259Pair p(0, 0);
        p.SetIrq(4, true);
        p.Acknowledge();
        p.SetIrq(1, true);
        p.Acknowledge();
        ASSERT_EQ(p.MasterIsr(), 0x12);
        p.Write(0x20, c.command, 0);
        EXPECT_EQ(p.MasterIsr(), c.isr_after) << std::hex << int(c.command);
        if (c.cleared >= 0 || (c.command & 0x20)) {
            ASSERT_EQ(p.EoiLog().size(), 1u);
            EXPECT_EQ(p.EoiLog()[0].cleared_level, c.cleared);
        }
    }
}

TEST_F(PicTest, SlaveLinesArriveThroughMasterLevelTwo) {
    Pulse(10);
    ASSERT_TRUE(pic.InterruptPending());
    EXPECT_EQ(pic.PendingLine(), 10);
    EXPECT_EQ(pic.MasterIrr(), 0x04);
    EXPECT_EQ(Ack(), 0x72);
    EXPECT_EQ(pic.MasterIsr(), 0x04);
    EXPECT_EQ(pic.SlaveIsr(), 0x04);
    // Master level 2 in service holds back levels 3-7 and further slave lines.
    Pulse(3);
    Pulse(9);
    EXPECT_FALSE(pic.InterruptPending());
    Pulse(1);
    EXPECT_EQ(pic.PendingLine(), 1);
    EXPECT_EQ(Ack(), 0x09);
    pic.Write(0x20, 0x61, 0);
    // The slave's own EOI does not free the master.
    pic.Write(0xA0, 0x62, 0);
    EXPECT_EQ(pic.SlaveIsr(), 0x00);
    EXPECT_FALSE(pic.InterruptPending());
    pic.Write(0x20, 0x62, 0);
    EXPECT_EQ(pic.MasterIsr(), 0x00);
    EXPECT_EQ(pic.PendingLine(), 9);  // slave level beats master level 3
    EXPECT_EQ(Ack(), 0x71);
}

TEST_F(PicTest, SlaveOrCascadeMaskStopsSlaveRequests) {
    pic.Write(0x21, 0x04, 0);
    Pulse(8);
    EXPECT_FALSE(pic.InterruptPending());
    pic.Write(0x21, 0x00, 0);
    pic.Write(0xA1, 0x01, 0);
    EXPECT_FALSE(pic.InterruptPending());
    EXPECT_EQ(pic.SlaveIrr(), 0x01);
    pic.Write(0xA1, 0x00, 0);
    EXPECT_EQ(Ack(), 0x70);
}

TEST_F(PicTest, HeldHighLineRaisesOneRequest) {
    pic.SetIrq(4, true);
    EXPECT_EQ(Ack(), 0x0C);
    pic.Write(0x20, 0x20, 0);
    pic.SetIrq(4, true);  // still high: no new edge
    EXPECT_FALSE(pic.InterruptPending());
    pic.SetIrq(4, false);
    EXPECT_FALSE(pic.InterruptPending());
    pic.SetIrq(4, true);
    EXPECT_TRUE(pic.InterruptPending());
}

TEST_F(PicTest, ALineThatFallsBeforeTheAcknowledgeGivesTheSpuriousVector) {
    pic.SetIrq(4, true);
    pic.SetIrq(4, false);
    EXPECT_TRUE(pic.InterruptPending()) << "INT stays up";
    EXPECT_EQ(Ack(), 0x0F);
    EXPECT_EQ(pic.MasterIsr(), 0x00);
    EXPECT_FALSE(pic.InterruptPending());
    // On the slave: the master serves level 2, the slave answers 77h.
    pic.SetIrq(10, true);
    pic.SetIrq(10, false);
    EXPECT_EQ(Ack(), 0x77);
    EXPECT_EQ(pic.MasterIsr(), 0x04);
    EXPECT_EQ(pic.SlaveIsr(), 0x00);
    pic.Write(0x20, 0x20, 0);
    // A request that never raised INT (masked, or below the level in
    // service) just goes.
    pic.Write(0x21, 0x10, 0);
    pic.SetIrq(4, true);
    pic.SetIrq(4, false);
    pic.Write(0x21, 0x00, 0);
    EXPECT_FALSE(pic.InterruptPending());
}

TEST_F(PicTest, NothingPendingGivesSpuriousSevenWithoutInService) {
    EXPECT_EQ(Ack(), 0x0F);
    EXPECT_EQ(pic.MasterIsr(), 0x00);
}

TEST_F(PicTest, InitialisationSequenceAndIsrRead) {
    pic.Write(0x21, 0xFF, 0);
    const uint8_t master_init[] = {0x11, 0x50, 0x04, 0x01};
    pic.Write(0x20, master_init[0], 0);
    for (int i = 1; i < 4; ++i) pic.Write(0x21, master_init[i], 0);
    EXPECT_EQ(pic.MasterMask(), 0x00);  // ICW1 clears the mask
    pic.Write(0x21, 0xFE, 0);           // after the ICWs: OCW1
    EXPECT_EQ(pic.MasterMask(), 0xFE);
    EXPECT_EQ(pic.MasterVectorBase(), 0x50);
    Pulse(0);
    Pulse(1);
    EXPECT_EQ(Ack(), 0x50);
    pic.Write(0x20, 0x0B, 0);
    EXPECT_EQ(pic.Read(0x20, 0), 0x01);
    pic.Write(0x20, 0x0A, 0);
    EXPECT_EQ(pic.Read(0x20, 0), 0x02);
}

TEST_F(PicTest, AutoEoiLeavesNothingInService) {
    const uint8_t init[] = {0x11, 0x08, 0x04, 0x03};
    pic.Write(0x20, init[0], 0);
    for (int i = 1; i < 4; ++i) pic.Write(0x21, init[i], 0);
    Pulse(5);
    EXPECT_EQ(Ack(), 0x0D);
    EXPECT_EQ(pic.MasterIsr(), 0x00);
}

}  // namespace
