// The processor check in the simulated PC, told which processor it is: the
// class, whether the time-stamp counter is used, what becomes of the timing
// setting, and the refusal of an 8086.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "startup/processor_check.h"
#include "startup/program.h"
#include "tests/ir/reception_rig.h"

namespace {

using sim::Processor;

// One row of the table: `processor` and `setting` go in, the other three are what must come out.
// Where the counter is used, or the setting names Time or Rtc outright, `settingAfter` equals
// `setting`. Without a counter, Auto falls back to Time and Pentium to Rtc.
struct CheckCase {
    const char* name;
    Processor processor;
    uint8_t setting;
    uint8_t processorClass;
    bool pentiumTiming;
    uint8_t settingAfter;
};

class ProcessorChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(ProcessorChecks, DecidesTheCounterAndTheSource) {
    const CheckCase& c = GetParam();
    test::ReceptionRig rig(c.processor);
    Program& p = rig.program();
    rig.Run([&] {
        // Class and setting both go into the Program first, because CheckProcessor is handed
        // nothing else.
        p.ProcessorClass = FindProcessorClass();
        EXPECT_EQ(p.ProcessorClass, c.processorClass);
        p.config.TimingSource = c.setting;
        // A 286 has no 32-bit flags register, so EFLAGS is read for class 2 alone and 0 stands in
        // otherwise. Looking for CPUID means trying to change the ID bit; the comparison after the
        // call shows that the register was left as it was found.
        const uint32_t eflags = c.processorClass == 2 ? rig.pc().ReadEflagsRegister() : 0;
        EXPECT_EQ(CheckProcessor(p), c.pentiumTiming);
        EXPECT_EQ(p.config.TimingSource, c.settingAfter);
        if (c.processorClass == 2) {
            EXPECT_EQ(rig.pc().ReadEflagsRegister(), eflags);
        }
    });
}

// On the Pentium only Auto and Pentium give true. Time and Rtc give false although the counter
// exists, so the result means "use the counter", not "there is one".
INSTANTIATE_TEST_SUITE_P(
    , ProcessorChecks,
    testing::Values(CheckCase{"I286Auto", Processor::I286, kTimingAuto, 1, false, kTimingTime},
                    CheckCase{"I286Pentium", Processor::I286, kTimingPentium, 1, false, kTimingRtc},
                    // No CPUID: the ID bit cannot be changed.
                    CheckCase{"I386Auto", Processor::I386, kTimingAuto, 2, false, kTimingTime},
                    CheckCase{"I386Pentium", Processor::I386, kTimingPentium, 2, false, kTimingRtc},
                    // CPUID, but leaf 1 reports no counter.
                    CheckCase{"I486Auto", Processor::I486, kTimingAuto, 2, false, kTimingTime},
                    CheckCase{"I486Pentium", Processor::I486, kTimingPentium, 2, false, kTimingRtc},
                    CheckCase{"PentiumAuto", Processor::Pentium, kTimingAuto, 2, true, kTimingAuto},
                    CheckCase{"PentiumPentium", Processor::Pentium, kTimingPentium, 2, true, kTimingPentium},
                    // A configured source stays, counter or not.
                    CheckCase{"PentiumTime", Processor::Pentium, kTimingTime, 2, false, kTimingTime},
                    CheckCase{"PentiumRtc", Processor::Pentium, kTimingRtc, 2, false, kTimingRtc},
                    CheckCase{"I286Rtc", Processor::I286, kTimingRtc, 1, false, kTimingRtc}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The refusal ends the process from inside CheckProcessor. Its exit code is 0, the same as for a
// normal end, so the code alone cannot prove the refusal; `returned` staying false does.
TEST(ProcessorCheck, An8086IsRefusedInYellowWithExitCodeZero) {
    test::ReceptionRig rig(Processor::I8086);
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    bool returned = false;
    const int exitCode = pc.RunProcess("C:\\KOVRIN.EXE", "", [&] {
        p.ProcessorClass = FindProcessorClass();
        InitConsole(p.console);
        p.config.TimingSource = kTimingAuto;
        CheckProcessor(p);
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(pc.ScreenRow(0), "Program stopped:");
    EXPECT_EQ(pc.ScreenRow(1), "Minimum requirement is 286 processor!");
    EXPECT_EQ(pc.ScreenRow(2), std::string(78, '\xCD'));
    EXPECT_EQ(pc.ScreenRow(3), "");
    // Two text rows, the rule and the blank line fill rows 0 to 3, which leaves the cursor on row
    // 4.
    EXPECT_EQ(pc.CursorRow(), 4);
    // The mask keeps the foreground half of the attribute, so the background is not checked here.
    // The blank row below is compared whole.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(pc.ScreenAttribute(row, 0) & 0x0F, kColorYellow) << row;
    EXPECT_EQ(pc.ScreenAttribute(3, 0), 0x07) << "the blank line in the normal colour";
}

}  // namespace
