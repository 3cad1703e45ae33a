// A remote button, end to end in the simulated PC: an NEC burst on DSR is
// captured, its code formed and looked up in the index, the command file
// loaded and typed into the BIOS keyboard buffer by the timer hook, on the
// ticks its delays give, with the load and key tones; execution deferred
// while DOS is busy; codes that give nothing; presses during playback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

constexpr uint64_t kTick = 54925 * sim::kUs;
constexpr uint32_t kHello = 0x00FF40BF, kOther = 0x00FF20DF;
constexpr KeyCode kA = 0x1E61, kB = 0x3062, kX = 0x2D78;

// The press of a button: its NEC frame on COM1's DSR from `at`; gives the
// time of its last edge.
uint64_t Press(sim::SimPc& pc, uint32_t data, uint64_t at) {
    return pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, at, test::NecFrame(data), true);
}

std::string CommandFile(uint32_t data, const std::string& steps) {
    return "[Delay]\t[Key]\tCode=" + test::NecCode(data) + "\r\n" + steps;
}

// The index as the rebuild writes it: one line per code and command file.
void WriteIndex(sim::SimPc& pc, const std::vector<std::pair<uint32_t, std::string>>& lines) {
    std::string text = "[Code]\t[File]\t;[Description]\r\n";
    for (const auto& line : lines) text += test::NecCode(line.first) + "\t" + line.second + "\t;\r\n";
    pc.WriteFile("C:\\KOVRIN.LST", text);
}

std::vector<uint16_t> Frequencies(const std::vector<sim::SpeakerEvent>& log, uint64_t from) {
    std::vector<uint16_t> frequencies;
    for (const sim::SpeakerEvent& e : log)
        if (e.time >= from) frequencies.push_back(e.frequency);
    return frequencies;
}

class StartedProgram : public testing::TestWithParam<bool> {};

// KOVRIN.EXE -d with a command file in C:\: the start writes the index, the
// press types the action, whose last key, "Q", ends the foreground run.
TEST_P(StartedProgram, AButtonTypesItsActionWithItsDelaysAndTones) {
    const bool sound = GetParam();
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    std::string settings = test::DefaultSettings();
    if (!sound) settings.replace(settings.find("EnableActionSound=1"), 19, "EnableActionSound=0");
    pc.WriteFile("C:\\KOVRIN.INI", settings);
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "1\tH\r\n3\ti\r\n2\tQ\r\n"));
    const uint64_t press = 2 * kSecond;
    const uint64_t burstEnd = Press(pc, kHello, press);
    pc.SetTimeLimit(10 * kSecond);

    EXPECT_EQ(kovrin.Start("-d"), 0);

    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"),
              "[Code]\t[File]\t;[Description]\r\n" + test::NecCode(kHello) + "\tC:\\HELLO.CMD\t;HiQ\r\n");
    EXPECT_EQ(pc.ScreenRow(6), "HiQ");
    std::vector<sim::SpeakerEvent> log;
    for (const sim::SpeakerEvent& e : pc.SpeakerLog())
        if (e.time >= press) log.push_back(e);
    // The end of the run's own 3000 Hz signal comes last.
    const std::vector<uint16_t> expected =
        sound ? std::vector<uint16_t>{3000, 0, 5000, 0, 5000, 0, 5000, 0, 3000, 0} : std::vector<uint16_t>{3000, 0};
    ASSERT_EQ(Frequencies(log, press), expected);
    if (!sound) return;
    // The load right after the burst; the first key on the second tick
    // after it (with counter timing the capture holds the ticks off, so the
    // first of them may come right after the load), then 3 and 2 ticks
    // apart.
    EXPECT_GT(log[0].time, burstEnd);
    EXPECT_LT(log[1].time, burstEnd + 20 * kMs);
    auto ticksBetween = [&](size_t a, size_t b) {
        return static_cast<double>(log[b].time - log[a].time) / static_cast<double>(kTick);
    };
    EXPECT_LT(ticksBetween(1, 2), 2.0);
    EXPECT_NEAR(ticksBetween(2, 4), 3.0, 0.01);
    EXPECT_NEAR(ticksBetween(4, 6), 2.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(, StartedProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithSound" : "WithoutSound");
                         });

// Fills the handle table of the PSP at `psp`, so that no file can be opened
// while it is current; gives the bytes it held.
std::vector<uint8_t> FillHandleTable(sim::SimPc& pc, uint16_t psp) {
    std::vector<uint8_t> table;
    for (uint16_t offset = 0x18; offset < 0x18 + 20; ++offset) {
        table.push_back(pc.Peek8(FarPtr{psp, offset}));
        pc.Poke8(FarPtr{psp, offset}, 0x01);
    }
    return table;
}

void RestoreHandleTable(sim::SimPc& pc, uint16_t psp, const std::vector<uint8_t>& table) {
    for (uint16_t i = 0; i < 20; ++i) pc.Poke8(FarPtr{psp, static_cast<uint16_t>(0x18 + i)}, table[i]);
}

class DeferredExecution : public testing::TestWithParam<bool> {};

// A burst that ends while DOS is busy waits as a request; it runs in the
// program's PSP and DTA, under a foreground program whose handle table is
// full, at the first tick with DOS free, or at a DOS-idle call.
TEST_P(DeferredExecution, RunsWhenDosMayBeEnteredInTheProgramsContext) {
    const bool idleCall = GetParam();
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "0\ta\r\n2\tb\r\n"));
    WriteIndex(pc, {{kHello, "C:\\HELLO.CMD"}});
    installed.Run([&](Program& p) {
        test::Foreground foreground = test::BecomeShell(pc);
        std::vector<uint8_t> table = FillHandleTable(pc, foreground.psp);
        const uint64_t t = pc.Now();
        const uint64_t dosFree = t + 500 * kMs;
        if (idleCall) {
            pc.SetInDos(1);
            pc.IdleCallAt(dosFree);
        } else {
            pc.InDosWindow(t, dosFree);
        }
        Press(pc, kHello, t + 20 * kMs);
        pc.RunUntil(dosFree - kMs);
        EXPECT_EQ(p.flags.ExecuteRequest, 1);
        EXPECT_TRUE(pc.KeyBuffer().empty());

        // The request is served on the first tick after DOS is free, or by
        // the idle call at once; the keys follow on the ticks after it.
        test::Ticks seen = test::RunTicks(pc, p, 6);
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(seen.keyTicks, idleCall ? (std::vector<int>{1, 3}) : (std::vector<int>{2, 4}));
        EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{kA, kB}));
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        EXPECT_EQ(GetPsp(), foreground.psp);
        EXPECT_EQ(GetDta(), foreground.dta);
        pc.SetInDos(0);
        RestoreHandleTable(pc, foreground.psp, table);
        test::BackToProgram(p);
        pc.ClearKeyBuffer();
    });
}

INSTANTIATE_TEST_SUITE_P(, DeferredExecution, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "DosIdleCall" : "TickWithDosFree");
                         });

struct SilentCase {
    const char* name;
    const char* listedPath;  // what the index names for the pressed code; null: the code is not listed
    bool loadTone;
};

const SilentCase kSilentCases[] = {
    {"CodeNotInTheIndex", nullptr, false},
    {"CommandFileDeleted", "C:\\GONE.CMD", true},
    {"CommandFileUnreadable", "C:\\BROKEN.CMD", true},
};

class CodeWithoutAction : public testing::TestWithParam<SilentCase> {};

TEST_P(CodeWithoutAction, TypesNothingAndTheNextPressIsReceived) {
    const SilentCase& c = GetParam();
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\BROKEN.CMD", CommandFile(kOther, "0\ta\r\n; typed by hand\r\n"));
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "0\tx\r\n"));
    std::vector<std::pair<uint32_t, std::string>> index{{kHello, "C:\\HELLO.CMD"}};
    if (c.listedPath != nullptr) index.insert(index.begin(), {kOther, c.listedPath});
    WriteIndex(pc, index);
    installed.Run([&](Program& p) {
        const uint64_t t = pc.Now();
        const uint64_t end = Press(pc, kOther, t + 20 * kMs);
        pc.RunUntil(end + 300 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
        EXPECT_TRUE(pc.KeyBuffer().empty());
        EXPECT_EQ(Frequencies(pc.SpeakerLog(), t), c.loadTone ? (std::vector<uint16_t>{3000, 0}) : std::vector<uint16_t>{});
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        EXPECT_FALSE(p.action.ActionInUse);

        const uint64_t next = Press(pc, kHello, pc.Now());
        pc.RunUntil(next + 300 * kMs);
        EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{kX});
        pc.ClearKeyBuffer();
    });
}

INSTANTIATE_TEST_SUITE_P(, CodeWithoutAction, testing::ValuesIn(kSilentCases),
                         [](const testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

// A request left from before the start-learning key: the code is formed for
// the save that waits for it, nothing is looked up, and reception stays as
// it is until the save gives it back.
TEST(Execution, ARequestServedDuringLearningOnlyFormsTheCode) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "0\ta\r\n"));
    WriteIndex(pc, {{kHello, "C:\\HELLO.CMD"}});
    installed.Run([&](Program& p) {
        pc.SetInDos(1);
        const uint64_t end = Press(pc, kHello, pc.Now() + 20 * kMs);
        pc.RunUntil(end + 20 * kMs);
        ASSERT_EQ(p.flags.ExecuteRequest, 1);
        DisableInterrupts();
        p.flags.LearningInProgress = 1;
        p.decoder.LastIrCode[0] = 0;
        EnableInterrupts();
        pc.SetInDos(0);
        pc.RunUntil(pc.Now() + 5 * kTick);
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(p.decoder.LastIrCode, test::NecCode(kHello));
        EXPECT_TRUE(pc.KeyBuffer().empty());
        EXPECT_TRUE(pc.SpeakerLog().empty() || pc.SpeakerLog().back().time < end);
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
        p.flags.LearningInProgress = 0;
    });
}

TEST(Execution, ButtonsPressedDuringPlaybackAreIgnored) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "0\ta\r\n20\tb\r\n"));
    pc.WriteFile("C:\\OTHER.CMD", CommandFile(kOther, "0\tx\r\n"));
    WriteIndex(pc, {{kHello, "C:\\HELLO.CMD"}, {kOther, "C:\\OTHER.CMD"}});
    installed.Run([&](Program& p) {
        const uint64_t t = pc.Now();
        Press(pc, kHello, t + 20 * kMs);
        // Both come while the action plays: its second key is 20 ticks
        // after the first.
        Press(pc, kOther, t + 300 * kMs);
        Press(pc, kHello, t + 600 * kMs);
        pc.RunUntil(t + 2 * kSecond);
        EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{kA, kB}));
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);

        const uint64_t next = Press(pc, kOther, pc.Now());
        pc.RunUntil(next + 300 * kMs);
        EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{kA, kB, kX}));
        pc.ClearKeyBuffer();
    });
}

TEST(Execution, AKeyboardBufferThatStaysFullGivesTheRemoteBackAfterAboutTenSeconds) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\HELLO.CMD", CommandFile(kHello, "0\ta\r\n0\tb\r\n"));
    WriteIndex(pc, {{kHello, "C:\\HELLO.CMD"}});
    installed.Run([&](Program& p) {
        for (int i = 0; i < 15; ++i) ASSERT_TRUE(pc.StoreKey(kX));
        const uint64_t end = Press(pc, kHello, pc.Now() + 20 * kMs);
        pc.RunUntil(end + 9 * kSecond);
        EXPECT_TRUE(p.action.PlaybackActive);
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
        pc.RunUntil(end + 11 * kSecond);
        EXPECT_FALSE(p.action.PlaybackActive);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>(15, kX));

        // Once the foreground reads its keys again, the button works.
        pc.ClearKeyBuffer();
        const uint64_t next = Press(pc, kHello, pc.Now());
        pc.RunUntil(next + 300 * kMs);
        EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{kA, kB}));
        pc.ClearKeyBuffer();
    });
}

}  // namespace
