/*
 * Checks the memory a program finds after reset: the BIOS data area, the vector table, address
 * wrapping and the text screen. Values are read through the platform's far accessors and compared
 * with the SimPc's own view, so both must reach the same bytes.
 */
#include <gtest/gtest.h>

#include "platform/bda.h"
#include "platform/bios.h"
#include "platform/far.h"
#include "platform/vectors.h"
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
    // Offsets are relative to segment 0x40. Equal head and tail mean an empty buffer.
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x80}), 0x1E);  // buffer start and end
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x82}), 0x3E);
    EXPECT_EQ(ReadFar8(FarPtr{0x40, 0x49}), 3);  // video mode
    EXPECT_EQ(ReadFar16(FarPtr{0x40, 0x4A}), 80);
    EXPECT_EQ(TickCount(), 0u);
    pc.SetComPortBase(3, 0x3E8);
    EXPECT_EQ(ComPortBase(3), 0x3E8);
}

TEST(SimMemory, VectorTableHoldsRealBytes) {
    sim::SimPc pc;
    FarPtr timer = GetVector(0x08);
    EXPECT_EQ(timer, pc.BiosHandler(0x08));
    // A vector takes four bytes, offset first, so read as one 32-bit value the segment is the high
    // half.
    EXPECT_EQ(ReadFar16(FarPtr{0, 0x08 * 4}), timer.offset);
    EXPECT_EQ(ReadFar16(FarPtr{0, 0x08 * 4 + 2}), timer.segment);
    SetVector(0x60, FarPtr{0x1234, 0x5678});
    EXPECT_EQ(ReadFar32(FarPtr{0, 0x60 * 4}), 0x12345678u);
    for (uint8_t n : {0x08, 0x09, 0x0B, 0x0C, 0x10, 0x16, 0x1B, 0x1C, 0x23, 0x24, 0x28, 0x61, 0x70, 0x72})
        EXPECT_TRUE(pc.IsRegistered(GetVector(n))) << std::hex << int(n);
}

TEST(SimMemory, FarAccessWrapsAtOneMegabyte) {
    sim::SimPc pc;
    // 0xFFFF * 16 + 0x10 is 0x100000, one past the last byte, and lands on address 0.
    WriteFar8(FarPtr{0xFFFF, 0x0010}, 0xAB);
    EXPECT_EQ(pc.Peek8(0u), 0xAB);
}

TEST(SimMemory, ScreenStartsBlankInAttribute07) {
    sim::SimPc pc;
    EXPECT_EQ(pc.ScreenText(), "");
    EXPECT_EQ(pc.ScreenAttribute(24, 79), 0x07);
    EXPECT_EQ(BiosAttributeAtCursor(), 0x07);
    pc.ClearScreen(0x1E);
    EXPECT_EQ(BiosAttributeAtCursor(), 0x1E);
}

}  // namespace
