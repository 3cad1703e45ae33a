// The scoped guards: interrupts held off, and the program's DOS context for
// work inside an interrupt, each back as it was on leaving the block.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/guards.h"
#include "platform/handlers.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "startup/program.h"
#include "tests/support/installed_program.h"

namespace {

using test::BackToProgram;
using test::BecomeShell;
using test::Foreground;
using Installed = test::InstalledProgram;

// The pass that starts disabled and the nested guard both catch a guard that simply enables
// interrupts on leaving instead of putting back the state it found.
TEST(Guards, InterruptsOffRestoresTheFlagAsItWas) {
    Installed installed;
    installed.Run([&](Program&) {
        for (bool enabledBefore : {true, false}) {
            SCOPED_TRACE(enabledBefore ? "enabled before" : "disabled before");
            if (enabledBefore) EnableInterrupts(); else DisableInterrupts();
            {
                InterruptsOff off;
                EXPECT_FALSE(InterruptsEnabled());
                {
                    InterruptsOff nested;
                    EXPECT_FALSE(InterruptsEnabled());
                }
                EXPECT_FALSE(InterruptsEnabled()) << "a nested guard must not enable them";
            }
            EXPECT_EQ(InterruptsEnabled(), enabledBefore);
        }
        // The last pass leaves interrupts disabled, so they go back on before the body returns.
        EnableInterrupts();
    });
}

// The interrupt is raised with the shell in the foreground. Its handler records what holds inside
// the guard, and the checks after it compare that record and then the state left behind.
TEST(Guards, InterruptDosWorkRunsInTheProgramsContextWithItsOwnCriticalErrorHandler) {
    Installed installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\DATA.TXT", "x");
    installed.Run([&](Program& p) {
        Foreground foreground = BecomeShell(pc);
        FarPtr break23 = GetVector(0x23);
        FarPtr critical24 = GetVector(0x24);
        FarPtr newProgramDta{p.dos.ProgramPsp, 0x0200};
        // Copied before the interrupt, because leaving the guard replaces p.dos.ProgramDta with
        // the DTA the work set.
        FarPtr programDta = p.dos.ProgramDta;

        // Static storage lets the handler write here without capturing it, and the results outlive
        // the interrupt.
        static struct Seen {
            uint16_t psp;
            FarPtr dta, vector23, vector24;
            DosResult open;
            FarPtr newDta;
        } seen;
        seen.newDta = newProgramDta;
        // A not-ready disk: answered "abort" by DOS's handler, the program
        // under the interrupt would be ended.
        pc.CriticalErrorOnDosCall(0x3D, 1, 0x15);
        // From inside an interrupt, as the hooks run it.
        Program* program = &p;
        SetVector(0x65, pc.RegisterHandler(
                            [program] {
                                // Must come before the reads below. It lasts to the end of the
                                // handler, so the foreground's context is back before the
                                // interrupt returns.
                                ProgramDosContext asProgram(program->dos);
                                seen.psp = GetPsp();
                                seen.dta = GetDta();
                                seen.vector23 = GetVector(0x23);
                                seen.vector24 = GetVector(0x24);
                                FileHandle handle;
                                seen.open = DosOpen("C:\\DATA.TXT", OpenMode::Read, handle);
                                // Changed while the guard is active: leaving it must keep this
                                // address for the program and still give the foreground its own
                                // DTA back.
                                SetDta(seen.newDta);
                            },
                            p.dos.ProgramPsp, "interrupt doing DOS work"));
        RaiseInterrupt(0x65);

        EXPECT_EQ(seen.psp, p.dos.ProgramPsp);
        EXPECT_EQ(seen.dta, programDta);
        EXPECT_EQ(seen.vector24, FailingCriticalErrorHandlerAddress());
        EXPECT_EQ(seen.vector23, IgnoringBreakHandlerAddress());
        // The planted error code comes back as the result of the open, so the call failed and the
        // program kept running.
        EXPECT_EQ(seen.open, 0x15);
        EXPECT_EQ(p.dos.ProgramDta, newProgramDta) << "the DTA the work left is the program's from now on";
        EXPECT_EQ(GetPsp(), foreground.psp);
        EXPECT_EQ(GetDta(), foreground.dta);
        EXPECT_EQ(GetVector(0x23), break23);
        EXPECT_EQ(GetVector(0x24), critical24);
        // The shell is still in the foreground here, so the switch is undone before the body
        // returns.
        BackToProgram(p);
    });
}

}  // namespace
