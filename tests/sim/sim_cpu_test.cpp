/*
 * Checks how the simulated processor models differ in the ways a detection routine relies on:
 * which flag bits can be changed, and whether EFLAGS, CPUID and the time stamp counter exist. The
 * SimPc is built with a model or switched by SetProcessor, and the platform calls then act on it.
 * Using an instruction the model lacks throws SimFailure.
 */
#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "platform/ports.h"
#include "sim/sim_pc.h"

namespace {

using sim::Processor;

// On the 8086 bits 12-15 stay set, on the 286 in real mode they stay clear, and from the 386 on
// bits 12-14 can be set while bit 15 stays 0.
struct FlagsCase {
    Processor processor;
    uint16_t highAfterClear;  // bits 12-15 after writing them 0
    uint16_t highAfterSet;    // after writing them 1
    bool idToggles;
};

TEST(SimCpu, FlagsRegisterByProcessor) {
    const FlagsCase cases[] = {
        {Processor::I8086, 0xF000, 0xF000, false},
        {Processor::I286, 0x0000, 0x0000, false},
        {Processor::I386, 0x0000, 0x7000, false},
        {Processor::I486, 0x0000, 0x7000, true},
        {Processor::Pentium, 0x0000, 0x7000, true},
    };
    for (const FlagsCase& c : cases) {
        sim::SimPc pc("", c.processor);
        uint16_t original = ReadFlags();
        WriteFlags(original & 0x0FFF);
        EXPECT_EQ(ReadFlags() & 0xF000, c.highAfterClear) << int(c.processor);
        WriteFlags(original | 0xF000);
        EXPECT_EQ(ReadFlags() & 0xF000, c.highAfterSet) << int(c.processor);
        WriteFlags(original);
        EXPECT_TRUE(InterruptsEnabled());
        // EFLAGS needs a 32-bit processor, so the ID bit test below is skipped for these two.
        if (c.processor == Processor::I8086 || c.processor == Processor::I286) {
            EXPECT_THROW(ReadEflags(), sim::SimFailure);
            continue;
        }
        uint32_t e = ReadEflags();
        // Bit 21 is the ID flag; being able to toggle it shows that CPUID exists.
        WriteEflags(e ^ (1u << 21));
        EXPECT_EQ(((ReadEflags() ^ e) >> 21) & 1, c.idToggles ? 1u : 0u) << int(c.processor);
        EXPECT_EQ(pc.HasCpuid(), c.idToggles);
    }
}

TEST(SimCpu, WritingFlagsSetsTheInterruptFlag) {
    sim::SimPc pc;
    WriteFlags(ReadFlags() & ~0x0200);
    EXPECT_FALSE(InterruptsEnabled());
    WriteFlags(ReadFlags() | 0x0200);
    EXPECT_TRUE(InterruptsEnabled());
}

TEST(SimCpu, CpuidAndTimeStampCounter) {
    sim::SimPc pc("", Processor::Pentium);
    pc.SetProcessor(Processor::Pentium, 100'000'000);
    EXPECT_EQ(Cpuid(0).eax, 1u);
    EXPECT_NE(Cpuid(1).edx & 0x10, 0u);  // TSC
    pc.AdvanceTo(2 * sim::kMs);
    uint64_t t = ReadTimeStampCounter();
    // 100 MHz for 2 ms gives 200000 counts.
    EXPECT_EQ(t, 200000u);  // 100 counts a microsecond
    EXPECT_GT(ReadTimeStampCounter(), t);

    pc.SetProcessor(Processor::I486);
    EXPECT_EQ(Cpuid(1).edx & 0x10, 0u);
    EXPECT_THROW(ReadTimeStampCounter(), sim::SimFailure);
    pc.SetProcessor(Processor::I386);
    EXPECT_THROW(Cpuid(0), sim::SimFailure);
}

}  // namespace
