// Residency in the simulated PC with two loaded copies: "-r" stays resident,
// a later "-r", "-d" or "-u" makes the resident copy take itself out through
// the handshake word, and a copy that another program hooked over is
// refused; after removal the copy's released block is poisoned, so any
// later dispatch into it fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "commands/command_file.h"
#include "ir/serial_port.h"
#include "platform/bda.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/devices/pic8259.h"
#include "sim/devices/uart8250.h"
#include "startup/residency.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

constexpr KeyCode kA = 0x1E61;
constexpr uint8_t kAScan = 0x1E;
const char* const kRunning = "KOVrin is now in memory - running.";
const char* const kRemoved = " Resident KOVrin removed from memory.";
const char* const kNoneFound = " No Resident found in memory.";
const char* const kRefused = " Resident KOVrin cannot be removed: another program was installed after it.";

// Copies that stayed resident and still hold their block.
int ResidentCopies(sim::SimPc& pc) {
    int count = 0;
    for (const sim::ProcessRecord& p : pc.Processes())
        if (p.resident && !p.released) ++count;
    return count;
}

// The last report line a start wrote (the row above its closing blank line
// and the rule line).
std::string ReportLine(sim::SimPc& pc) { return pc.ScreenRow(pc.CursorRow() - 3); }

std::string Settings(const std::string& timing) {
    std::string settings = test::DefaultSettings();
    const std::string key = "TimingSource=Auto";
    settings.replace(settings.find(key), key.size(), "TimingSource=" + timing);
    return settings;
}

// The machine goes on with a key, ticks, a burst on the receiver's pin and
// a DOS-idle call.
void KeepMachineBusy(sim::SimPc& pc) {
    const uint64_t start = pc.Now() + 10 * kMs;
    pc.PressKey(kA, kAScan, start);
    // A pulse-distance frame of 16 bits: 0 and 1 differ in the space.
    std::vector<std::chrono::nanoseconds> durations = {std::chrono::microseconds(9000), std::chrono::microseconds(4500)};
    for (int bit = 0; bit < 16; ++bit) {
        durations.push_back(std::chrono::microseconds(560));
        durations.push_back(std::chrono::microseconds((0x5AC3 >> bit) & 1 ? 1690 : 560));
    }
    durations.push_back(std::chrono::microseconds(560));
    pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, start + 100 * kMs, durations, true);
    pc.IdleCallAt(start + 500 * kMs);
    pc.RunUntil(start + 1 * kSecond);
}

struct TimingCase {
    const char* name;
    const char* timing;
};

class Residency : public testing::TestWithParam<TimingCase> {};

TEST_P(Residency, StaysReplacesItselfAndGoesLeavingTheMachineAsBefore) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", Settings(GetParam().timing));
    pc.Poke16((0x40 << 4) + 0x72, 0x1234);  // a warm-boot flag the handshake must not lose
    const std::vector<uint8_t> before = test::VectorTable(pc);

    EXPECT_EQ(kovrin.Start("-r"), 0);
    EXPECT_EQ(ReportLine(pc), kRunning);
    EXPECT_EQ(pc.ScreenAttribute(pc.CursorRow() - 3, 0), 0x05);
    EXPECT_EQ(ResidentCopies(pc), 1);
    const sim::ProcessRecord first = pc.LastProcess();
    EXPECT_FALSE(pc.BlockLive(first.environment)) << "the environment stays allocated";
    KeepMachineBusy(pc);

    EXPECT_EQ(kovrin.Start("-r"), 0);
    EXPECT_EQ(ReportLine(pc), kRunning);
    EXPECT_EQ(ResidentCopies(pc), 1);
    EXPECT_TRUE(pc.ProcessByPsp(first.psp)->released);
    KeepMachineBusy(pc);

    EXPECT_EQ(kovrin.Start("-u"), 0);
    EXPECT_EQ(ReportLine(pc), kRemoved);
    EXPECT_EQ(ResidentCopies(pc), 0);
    test::ExpectSameVectors(before, test::VectorTable(pc));
    KeepMachineBusy(pc);

    EXPECT_EQ(kovrin.Start("-u"), 0);
    EXPECT_EQ(ReportLine(pc), kNoneFound);
    EXPECT_EQ(pc.ScreenAttribute(pc.CursorRow() - 3, 1), 0x05);
    EXPECT_EQ(pc.ScreenAttribute(pc.CursorRow() - 2, 0), 0x0F);
    EXPECT_EQ(pc.Peek16((0x40 << 4) + 0x72), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(TimingSources, Residency,
                         testing::Values(TimingCase{"Pentium", "Auto"}, TimingCase{"SystemTimer", "Time"},
                                         TimingCase{"Rtc", "RTC"}),
                         [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST(ResidencyReplace, ForegroundRunOverACopyReplacesItAndLeavesNothingHookedAfterQ) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    const std::vector<uint8_t> before = test::VectorTable(pc);
    ASSERT_EQ(kovrin.Start("-r"), 0);
    pc.PressKey(0x1051, 0x10, pc.Now() + 1 * kSecond);  // "Q"

    EXPECT_EQ(kovrin.Start("-d"), 0);

    EXPECT_EQ(ResidentCopies(pc), 0);
    test::ExpectSameVectors(before, test::VectorTable(pc));
    KeepMachineBusy(pc);
}

// What start-up itself hooks is given back before the copy stays: here a
// handler of the program's own on 1Ch, taken while the start runs.
TEST(ResidencyVectors, EveryOtherVectorTakenSinceTheStartIsSetBackBeforeStaying) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    const FarPtr userTimer = pc.Vector(0x1C);
    pc.At(pc.Now() + 1 * kMs, [&pc] {
        pc.SetVectorRaw(0x1C, pc.RegisterHandler([] {}, pc.RunningProcess().psp, "start-up's own 1Ch"));
    });

    ASSERT_EQ(kovrin.Start("-r"), 0);

    EXPECT_EQ(pc.Vector(0x1C), userTimer);
    EXPECT_NE(pc.Vector(0x09), pc.BiosHandler(0x09));
    ASSERT_EQ(kovrin.Start("-u"), 0);
    KeepMachineBusy(pc);
}

// Another resident program hooks over the copy and passes the interrupt on
// to the copy's handler, as it found it.
struct ForeignCase {
    const char* name;
    uint8_t vector;
    const char* timing;
};

class ResidencyRefused : public testing::TestWithParam<ForeignCase> {};

TEST_P(ResidencyRefused, ChangesNothingAndTheForeignProgramGoesOnWorking) {
    const uint8_t vector = GetParam().vector;
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", Settings(GetParam().timing));
    ASSERT_EQ(kovrin.Start("-r"), 0);
    const uint16_t copy = pc.LastProcess().psp;
    int foreignCalls = 0;
    FarPtr foreignPrevious{};
    pc.RunProcess("C:\\OTHER.COM", "", [&] {
        foreignPrevious = GetVector(vector);
        SetVector(vector, pc.RegisterHandler(
                              [&] {
                                  ++foreignCalls;
                                  CallInterrupt(foreignPrevious);
                              },
                              pc.RunningProcess().psp, "foreign handler"));
        DosKeepResident(0, 0x100);
    });
    const std::vector<uint8_t> hooked = test::VectorTable(pc);

    for (const char* arguments : {"-u", "-r", "-d"}) {
        SCOPED_TRACE(arguments);
        const int processes = static_cast<int>(pc.Processes().size());
        EXPECT_EQ(kovrin.Start(arguments), kExitRemovalRefused);
        EXPECT_EQ(static_cast<int>(pc.Processes().size()), processes + 1);
        EXPECT_EQ(ReportLine(pc), kRefused);
        EXPECT_EQ(pc.ScreenRow(pc.CursorRow() - 1), "");  // the blank line
        EXPECT_TRUE(pc.BlockLive(copy));
        EXPECT_FALSE(pc.LastProcess().resident);
        test::ExpectSameVectors(hooked, test::VectorTable(pc));
    }
    const int calls = foreignCalls;
    KeepMachineBusy(pc);
    EXPECT_GT(foreignCalls, calls);
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{kA});
}

INSTANTIATE_TEST_SUITE_P(Vectors, ResidencyRefused,
                         testing::Values(ForeignCase{"Keyboard", 0x09, "Auto"}, ForeignCase{"Timer", 0x08, "Auto"},
                                         ForeignCase{"Idle", 0x28, "Auto"}, ForeignCase{"Serial", 0x0C, "Auto"},
                                         ForeignCase{"Rtc", 0x70, "RTC"}),
                         [](const testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// A hardware key that arrives while the word holds the request (between
// writing it and raising int 09h) meets the request itself: the copy goes on
// that key, which still reaches the BIOS and its end of interrupt.
TEST(ResidencyHandshake, AHardwareKeyMeetingTheRequestIsPassedOnAndAcknowledged) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    ASSERT_EQ(kovrin.Start("-r"), 0);
    const uint16_t copy = pc.LastProcess().psp;

    SetResetFlagWord(kRemovalRequest);
    pc.PressKey(kA, kAScan, pc.Now() + 1 * kMs);
    pc.RunUntil(pc.Now() + 5 * kMs);

    EXPECT_FALSE(pc.BlockLive(copy));
    EXPECT_EQ(ResetFlagWord(), kRemovalDone);
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{kA});
    EXPECT_EQ(pc.Pic().MasterIsr(), 0);
    // The software interrupt that follows finds only the BIOS.
    RaiseInterrupt(0x09);
    EXPECT_EQ(ResetFlagWord(), kRemovalDone);
    KeepMachineBusy(pc);
    EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{kA, kA}));
}

// Loads `keys` one tick apart into the resident copy, as a received code
// would, and lets a few of them be typed.
void StartPlayback(sim::SimPc& pc, Program& copy, int keys) {
    std::string text = "[Delay]\t[Key]\tCode=1\r\n";
    for (int i = 0; i < keys; ++i) text += "1\t97\t30\r\n";
    pc.WriteFile("C:\\T.CMD", text);
    DisableInterrupts();
    SuspendReception(copy.serial);
    ASSERT_TRUE(ReadCommandFile(copy, "C:\\T.CMD"));
    EnableInterrupts();
    pc.RunUntil(pc.Now() + 200 * kMs);
    ASSERT_TRUE(copy.action.PlaybackActive);
}

TEST(ResidencyDuringPlayback, RemovalStopsTypingAtOnce) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    ASSERT_EQ(kovrin.Start("-r"), 0);
    StartPlayback(pc, kovrin.LastProgram(), 10);
    pc.ClearKeyBuffer();

    EXPECT_EQ(kovrin.Start("-u"), 0);

    EXPECT_EQ(ReportLine(pc), kRemoved);
    pc.RunUntil(pc.Now() + 1 * kSecond);
    EXPECT_TRUE(pc.KeyBuffer().empty());
    EXPECT_EQ(pc.SpeakerLog().back().frequency, 0);
}

// The request meets playback's own software int 09h, inside the copy's
// timer work: that work stops where it is and touches nothing afterwards,
// not even the UART whose vector is already set back.
TEST(ResidencyDuringPlayback, RemovalInsidePlaybacksOwnKeyEndsTheTimerWorkUntouched) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    ASSERT_EQ(kovrin.Start("-r"), 0);
    const uint16_t copy = pc.LastProcess().psp;
    Program& program = kovrin.LastProgram();
    StartPlayback(pc, program, 10);
    const size_t typed = pc.KeyBuffer().size();
    // The key that meets the request is the action's last: without the
    // removal its step would end playback and resume reception.
    program.action.StepCount = static_cast<uint16_t>(program.action.StepsSent + 1);

    SetResetFlagWord(kRemovalRequest);
    pc.RunUntil(pc.Now() + 100 * kMs);

    EXPECT_EQ(ResetFlagWord(), kRemovalDone);
    EXPECT_FALSE(pc.BlockLive(copy));
    EXPECT_EQ(pc.KeyBuffer().size(), typed + 1);
    EXPECT_TRUE(program.action.PlaybackActive) << "playback's end ran after the removal";
    EXPECT_EQ(pc.Com(1).Ier(), 0);
    EXPECT_EQ(pc.SpeakerLog().back().frequency, 0);
    KeepMachineBusy(pc);
}

// A save that waits for its button inside the copy's keyboard work meets
// the removal (a key while the word holds the request): it ends there,
// stores nothing and leaves the UART and the speaker alone.
TEST(ResidencyDuringLearning, RemovalWhileASaveWaitsForItsButtonEndsTheSaveUntouched) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    ASSERT_EQ(kovrin.Start("-r"), 0);
    const uint16_t copy = pc.LastProcess().psp;
    const std::vector<std::string> files = pc.ListDirectory("C:\\");
    const uint64_t start = pc.Now() + 100 * kMs;
    pc.PressKey(0x9000, 0x4E, start);                 // start learning
    pc.PressKey(kA, kAScan, start + 500 * kMs);
    pc.PressKey(0x8E00, 0x4A, start + 1 * kSecond);  // stop: the save waits for a button
    pc.At(start + 2 * kSecond, [&pc] { pc.Poke16((0x40 << 4) + 0x72, kRemovalRequest); });
    pc.PressKey(kA, kAScan, start + 2 * kSecond + 10 * kMs);
    pc.RunUntil(start + 3 * kSecond);

    const std::vector<sim::SpeakerEvent>& speaker = pc.SpeakerLog();
    const auto wait = std::find_if(speaker.begin(), speaker.end(),
                                   [](const sim::SpeakerEvent& e) { return e.frequency == 50; });
    ASSERT_TRUE(wait != speaker.end() && wait + 1 != speaker.end()) << "the save never waited for its button";
    // The waiting tone ends with the removal, not at the end of the wait.
    EXPECT_LT(wait[1].time, start + 2 * kSecond + 50 * kMs);
    EXPECT_FALSE(pc.BlockLive(copy));
    EXPECT_EQ(pc.Peek16((0x40 << 4) + 0x72), kRemovalDone);
    EXPECT_EQ(pc.ListDirectory("C:\\"), files);
    EXPECT_EQ(pc.Com(1).Ier(), 0);
    EXPECT_EQ(pc.SpeakerLog().back().frequency, 0);
    const size_t sounds = pc.SpeakerLog().size();
    KeepMachineBusy(pc);
    EXPECT_EQ(pc.SpeakerLog().size(), sounds) << "the signal of the save played after the removal";
}

}  // namespace
