// A started program in the simulated PC, for the command store: its own PSP
// and DTA, ExePath C:\KOVRIN.EXE, the shipped key names, and command files
// in C:\. Every operation under test runs with another program's PSP and DTA
// current, as it does inside interrupt work, and must leave them as it found
// them, with no file left open.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_context.h"
#include "platform/text.h"
#include "startup/program.h"
#include "startup/program_start.h"
#include "tests/support/kovrin_sim.h"

namespace test {

using Step = std::pair<uint16_t, KeyCode>;  // delay, key

class CommandStore : public testing::Test {
protected:
    KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    std::unique_ptr<Program> program = std::make_unique<Program>();

    // Runs `body` in a process set up like a start of the program.
    int Run(const std::function<void(Program&)>& body) {
        return pc.RunProcess("C:\\KOVRIN.EXE", "", [&] {
            Program& p = *program;
            TakeProgramContext(p);
            FindProgramFiles(p);
            CopyText(p.CommandDir, sizeof p.CommandDir, commandDir.c_str());
            LoadKeyNames(p);
            uint16_t foreign = pc.ShellPsp();
            FarPtr foreignDta{foreign, 0x80};
            // A full handle table: any file opened under this PSP fails.
            std::vector<uint8_t> table = ForeignBytes(foreign);
            for (uint16_t offset = 0x18; offset < 0x18 + 20; ++offset) pc.Poke8(FarPtr{foreign, offset}, 0x01);
            std::vector<uint8_t> before = ForeignBytes(foreign);
            SetPsp(foreign);
            SetDta(foreignDta);
            body(p);
            EXPECT_EQ(GetPsp(), foreign) << "the caller's PSP is not restored";
            EXPECT_EQ(GetDta(), foreignDta) << "the caller's DTA is not restored";
            EXPECT_EQ(ForeignBytes(foreign), before) << "the caller's handle table or DTA was used";
            EXPECT_EQ(pc.OpenFileCount(), 0) << "a file was left open";
            SetPsp(p.dos.ProgramPsp);
            SetDta(p.dos.ProgramDta);
            for (uint16_t i = 0; i < 20; ++i) pc.Poke8(FarPtr{foreign, static_cast<uint16_t>(0x18 + i)}, table[i]);
        });
    }

    // The action as loaded: StepCount steps.
    std::vector<Step> Loaded() const {
        std::vector<Step> steps;
        for (uint16_t i = 0; i < program->action.StepCount; ++i)
            steps.emplace_back(program->action.ActionDelays[i], program->action.ActionKeys[i]);
        return steps;
    }

    void Record(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            program->action.ActionDelays[i] = steps[i].first;
            program->action.ActionKeys[i] = steps[i].second;
        }
        program->action.LearnedCount = static_cast<uint16_t>(steps.size());
    }

    std::string commandDir = "C:\\";

private:
    // The handle table and the DTA of the PSP at `segment`.
    std::vector<uint8_t> ForeignBytes(uint16_t segment) const {
        std::vector<uint8_t> bytes;
        for (uint16_t offset = 0x18; offset < 0x100; ++offset) bytes.push_back(pc.Peek8(FarPtr{segment, offset}));
        return bytes;
    }
};

}  // namespace test
