// A copy of the program installed as "-d" leaves it, in the simulated PC:
// ExePath C:\KOVRIN.EXE, command files in C:\, the shipped key names, the
// default settings (as `configure` changes them), every hook in place. The
// scenario runs as its foreground with interrupts enabled; then the
// installation is undone and the program ends.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "config/key_names.h"
#include "config/settings.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_context.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "startup/installation.h"
#include "startup/processor_check.h"
#include "startup/program_start.h"
#include "startup/program.h"
#include "tests/support/kovrin_sim.h"

namespace test {

class InstalledProgram {
public:
    explicit InstalledProgram(uint8_t timingSource = kTimingAuto)
        : timingSource_(timingSource), program_(std::make_unique<Program>()) {}
    sim::SimPc& pc() { return kovrin_.pc(); }

    void Run(const std::function<void(Program&)>& body,
             const std::function<void(Program&)>& configure = [](Program&) {}) {
        Program& p = *program_;
        bool bodyDone = false;
        int exitCode = pc().RunProcess("C:\\KOVRIN.EXE", " -d", [&] {
            TakeProgramContext(p);
            FindProgramFiles(p);
            CopyText(p.CommandDir, sizeof p.CommandDir, "C:\\");
            LoadKeyNames(p);
            SetDefaultConfig(p.config);
            p.config.TimingSource = timingSource_;
            configure(p);
            InstallProgram(p);
            EnableInterrupts();
            body(p);
            bodyDone = true;
            UndoInstallation(p);
            EndProgram(p.console, 0);
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(bodyDone) << "the program ended before the scenario did";
    }

private:
    uint8_t timingSource_;
    KovrinSim kovrin_;
    std::unique_ptr<Program> program_;
};

// The foreground program the hooks interrupt: its own PSP and DTA current.
struct Foreground {
    uint16_t psp;
    FarPtr dta;
};

inline Foreground BecomeShell(sim::SimPc& pc) {
    Foreground f{pc.ShellPsp(), FarPtr{pc.ShellPsp(), 0x0100}};
    SetPsp(f.psp);
    SetDta(f.dta);
    return f;
}

inline void BackToProgram(Program& p) {
    SetPsp(p.dos.ProgramPsp);
    SetDta(p.dos.ProgramDta);
}

// What each of a run of timer ticks did, seen from the foreground.
struct Ticks {
    std::vector<int> keyTicks;  // the tick that added each new key to the BIOS buffer, from 1
    int endTick = 0;            // the first tick after which reception was on
};

// Runs `count` ticks; `beforeTick(i)` runs in the foreground between tick
// i - 1 and tick i.
inline Ticks RunTicks(sim::SimPc& pc, Program& p, int count,
                      const std::function<void(int)>& beforeTick = [](int) {}) {
    Ticks seen;
    size_t keys = pc.KeyBuffer().size();
    for (int i = 1; i <= count; ++i) {
        beforeTick(i);
        uint32_t ticks = pc.TickCount();
        while (pc.TickCount() == ticks) WaitForInterrupt();
        for (size_t now = pc.KeyBuffer().size(); keys < now; ++keys) seen.keyTicks.push_back(i);
        if (seen.endTick == 0 && p.serial.ReceptionEnabled) seen.endTick = i;
    }
    return seen;
}

}  // namespace test
