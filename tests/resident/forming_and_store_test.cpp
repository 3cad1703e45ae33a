// Code forming and the command store share one work area, so neither may run
// while the other is part-way: in the simulated PC, with slow DOS calls that
// take interrupts, a second button is pressed while a learned save writes,
// while a received code is looked up and loaded at once, and while a
// deferred one is, each time after the code was formed with or without the
// service log and by either former. The second button is never formed, the
// first one's code reaches every file whole, and the learned button plays.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

constexpr KeyCode kStart = 0x9000, kStop = 0x8E00, kA = 0x1E61;
constexpr uint32_t kLearned = 0x00FF20DF, kOther = 0x00FF30CF;
// Lines of full length for other codes: every lookup fills the store's whole
// file buffer with them before it reaches a learned code.
std::string IndexBefore() {
    std::string text = "[Code]\t[File]\t;[Description]\r\n";
    for (int i = 0; i < 8; ++i) text += std::to_string(i) + "\tC:\\NONE.CMD\t;" + std::string(240, 'x') + "\r\n";
    return text;
}

struct OverlapCase {
    const char* name;
    uint8_t former;
    bool log;
};

const OverlapCase kCases[] = {
    {"StandardFormer", kFormerStandard, false},
    {"StandardFormerWithTheServiceLog", kFormerStandard, true},
    {"RobustFormer", kFormerRobust, false},
    {"RobustFormerWithTheServiceLog", kFormerRobust, true},
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

uint64_t Press(sim::SimPc& pc, uint32_t data, uint64_t at) {
    return pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, at, test::NecFrame(data), true);
}

// The other button, 30 ms after the work it must not disturb may begin (the
// first press ends, or DOS becomes free): at its first change the program is
// inside a DOS call of that work.
void PressDuringTheWork(sim::SimPc& pc, uint64_t workFrom, int& landed) {
    const uint64_t at = workFrom + 30 * kMs;
    pc.At(at, [&pc, &landed] { landed += pc.InDos() > 0; });
    Press(pc, kOther, at);
}

// Waits for the next tick; times from 10 ms after it.
uint64_t AfterTick(sim::SimPc& pc) {
    const uint32_t ticks = pc.TickCount();
    while (pc.TickCount() == ticks) WaitForInterrupt();
    return pc.Now() + 10 * kMs;
}

std::vector<std::string> CodeLines(const std::string& log) {
    std::vector<std::string> codes;
    for (size_t at = log.find("Code= "); at != std::string::npos; at = log.find("Code= ", at + 1))
        codes.push_back(log.substr(at + 6, log.find(';', at) - at - 6));
    return codes;
}

class BurstDuringTheStore : public testing::TestWithParam<OverlapCase> {};

TEST_P(BurstDuringTheStore, IsNeverFormedAndLeavesTheStoresWorkWhole) {
    const OverlapCase& c = GetParam();
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    const std::string index = IndexBefore();
    pc.WriteFile("C:\\KOVRIN.LST", index);
    int landed = 0;
    auto configure = [&c](Program& p) {
        p.config.CodeFormer = c.former;
        p.config.ServiceMode = c.log ? 1 : 0;
    };
    installed.Run(
        [&](Program& p) {
            pc.SetDosTakesInterrupts(true);
            pc.costs().dos = 10 * kMs;

            // Learning: the save writes while the other button comes.
            uint64_t t = AfterTick(pc);
            pc.PressKey(kStart, 0x4E, t);
            pc.PressKey(kA, 0x1E, t + 500 * kMs);
            pc.PressKey(kStop, 0x4A, t + 1000 * kMs);
            PressDuringTheWork(pc, Press(pc, kLearned, t + 1500 * kMs), landed);
            pc.RunUntil(t + 4 * kSecond);
            ASSERT_EQ(p.flags.LearningInProgress, 0);
            std::vector<std::string> files;
            for (const std::string& name : pc.ListDirectory("C:\\"))
                if (name.size() > 4 && name.substr(name.size() - 4) == ".CMD") files.push_back(name);
            ASSERT_EQ(files.size(), 1u);
            const std::string command = pc.ReadFile("C:\\" + files[0]);
            const size_t codeAt = command.find("Code=") + 5;
            const std::string code = command.substr(codeAt, command.find('\r') - codeAt);
            if (c.former == kFormerStandard) {
                EXPECT_EQ(code, test::NecCode(kLearned));
            }
            EXPECT_EQ(command, "[Delay]\t[Key]\tCode=" + code + "\r\n7\ta\r\n");
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), index + code + "\tC:\\" + files[0] + "\t;<action>1\r\n");
            pc.ClearKeyBuffer();

            // At once: formed, looked up and loaded in the capture handler.
            t = AfterTick(pc);
            PressDuringTheWork(pc, Press(pc, kLearned, t), landed);
            pc.RunUntil(t + 2 * kSecond);
            EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{kA});
            pc.ClearKeyBuffer();

            // Deferred: served on the first tick after DOS is free.
            t = AfterTick(pc);
            pc.InDosWindow(t, t + 300 * kMs);
            Press(pc, kLearned, t + 20 * kMs);
            PressDuringTheWork(pc, t + 300 * kMs, landed);
            pc.RunUntil(t + 2 * kSecond);
            EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{kA});
            pc.ClearKeyBuffer();

            EXPECT_EQ(p.decoder.LastIrCode, code);
            if (c.log) {
                EXPECT_EQ(CodeLines(pc.ReadFile("C:\\LOG.TXT")), std::vector<std::string>(3, code));
            } else {
                EXPECT_FALSE(std::ifstream(pc.HostPath("C:\\LOG.TXT")).good());
            }
            pc.SetDosTakesInterrupts(false);
        },
        configure);
    EXPECT_EQ(landed, 3) << "each other press begins inside the first one's DOS work";
}

INSTANTIATE_TEST_SUITE_P(, BurstDuringTheStore, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

}  // namespace
