#include <gtest/gtest.h>

#include "platform/bda.h"
#include "platform/far.h"
#include "sim/sim_pc.h"

namespace {

TEST(SimMemory, BiosDataAreaAfterReset) {
    sim::SimPc pc;
    EXPECT_EQ(ComPortBase(1), 0x3F8);
    EXPECT_EQ(ComPortBase(2), 0x2F8);
    EXPECT_EQ(ComPortBase(3), 0);
    EXPECT_EQ(ComPortBase(4), 0);
    EXPECT_EQ(KeyboardHead(), 0x1E);
    EXPECT_EQ(KeyboardTail(), 0x1E);
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x80}), 0x1E);
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x82}), 0x3E);
    EXPECT_EQ(ReadFar8(FarPtr{0x40, 0x49}), 3);
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x4A}), 80);
    EXPECT_EQ(TickCount(), 0u);
}

}  // namespace
