// Playback in the simulated PC: a loaded action typed into the BIOS keyboard
// buffer by the timer hook, one key per tick at most, each on the tick its
// delay gives; the key tone; the keyboard hook holding a key back; a full
// keyboard buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_file.h"
#include "ir/serial_port.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "resident/playback.h"
#include "tests/support/installed_program.h"

namespace {

struct Step {
    uint16_t delay;
    KeyCode key;
};

constexpr KeyCode kA = 0x1E61, kB = 0x3062, kC = 0x2E63;

// Writes `steps` (keys by their numbers) into C:\T.CMD and loads it right
// after a tick, as the execution of a received code does: reception is
// suspended first.
void Load(sim::SimPc& pc, Program& p, const std::vector<Step>& steps) {
    std::string text = "[Delay]\t[Key]\tCode=1\r\n";
    for (const Step& s : steps)
        text += std::to_string(s.delay) + "\t" + std::to_string(s.key & 0xFF) + "\t" + std::to_string(s.key >> 8) + "\r\n";
    pc.WriteFile("C:\\T.CMD", text);
    uint32_t ticks = pc.TickCount();
    while (pc.TickCount() == ticks) WaitForInterrupt();
    DisableInterrupts();
    SuspendReception(p.serial);
    ASSERT_TRUE(ReadCommandFile(p, "C:\\T.CMD"));
    EnableInterrupts();
}

struct TimingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> keyTicks;
    int endTick;
};

const TimingCase kTimingCases[] = {
    {"ZeroFiveZero", {{0, kA}, {5, kB}, {0, kC}}, {1, 6, 7}, 7},
    {"FirstKeyOnTickDPlusOne", {{3, kA}}, {4}, 4},
    {"DelaysOneAndZeroBothGiveTheNextTick", {{1, kA}, {1, kB}, {0, kC}}, {2, 3, 4}, 4},
    {"DelaysOf32768AndMoreAreDueAtOnce", {{40000, kA}, {32768, kB}, {65535, kC}, {32767, kA}}, {1, 2, 3}, 0},
    {"ExtendedCodesUnchanged", {{0, 0x4800}, {0, 0x9000}, {0, 0x0100}}, {1, 2, 3}, 3},
    {"NoStepsEndsOnTheFirstTick", {}, {}, 1},
};

class PlaybackTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(PlaybackTiming, TypesEachKeyOnTheTickItsDelayGives) {
    const TimingCase& c = GetParam();
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        test::InstalledProgram installed;
        sim::SimPc& pc = installed.pc();
        installed.Run(
            [&](Program& p) {
                Load(pc, p, c.steps);
                size_t speakerBefore = pc.SpeakerLog().size();
                uint64_t keyboardInterrupts = pc.InterruptCount(0x09);
                test::Ticks seen = test::RunTicks(pc, p, 12);

                EXPECT_EQ(seen.keyTicks, c.keyTicks);
                EXPECT_EQ(seen.endTick, c.endTick);
                std::vector<KeyCode> typed;
                for (size_t i = 0; i < c.keyTicks.size(); ++i) typed.push_back(c.steps[i].key);
                EXPECT_EQ(pc.KeyBuffer(), typed);
                EXPECT_EQ(pc.InterruptCount(0x09) - keyboardInterrupts, c.keyTicks.size()) << "int 09h per key";
                EXPECT_EQ(p.action.ActionInUse, c.endTick == 0);
                // Each key marked by a 5000 Hz tone that lasts while it is
                // stored; the key that ends the action keeps it until the
                // remote is given back, which waits for the port to settle.
                const std::vector<sim::SpeakerEvent>& log = pc.SpeakerLog();
                std::vector<sim::SpeakerEvent> tones(log.begin() + static_cast<long>(speakerBefore), log.end());
                ASSERT_EQ(tones.size(), sound ? 2 * c.keyTicks.size() : 0u);
                for (size_t i = 0; i + 1 < tones.size(); i += 2) {
                    EXPECT_EQ(tones[i].frequency, 5000);
                    EXPECT_EQ(tones[i + 1].frequency, 0);
                    const uint64_t lasted = tones[i + 1].time - tones[i].time;
                    if (c.endTick != 0 && i + 2 == tones.size()) {
                        EXPECT_GE(lasted, sim::kMs) << "the last key's tone ends before reception is back";
                    } else {
                        EXPECT_LT(lasted, sim::kMs);
                    }
                }
                pc.ClearKeyBuffer();
            },
            [&](Program& p) { p.config.EnableActionSound = sound; });
    }
}

INSTANTIATE_TEST_SUITE_P(, PlaybackTiming, testing::ValuesIn(kTimingCases),
                         [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST(Playback, TicksWhileTheKeyboardHookIsBusyTypeNothingButCount) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        Load(pc, p, {{0, kA}, {3, kB}});
        // The second key is due on tick 4; the keyboard hook is busy from
        // tick 3 to tick 8.
        test::Ticks seen = test::RunTicks(pc, p, 12, [&](int tick) {
            DisableInterrupts();
            if (tick == 3) p.flags.KeyboardBusy = 1;
            if (tick == 9) p.flags.KeyboardBusy = 0;
            EnableInterrupts();
        });
        EXPECT_EQ(seen.keyTicks, (std::vector<int>{1, 9}));
        EXPECT_EQ(seen.endTick, 9);
        pc.ClearKeyBuffer();
    });
}

constexpr KeyCode kEsc = 0x011B;

// 15 keys fill the BIOS buffer.
void FillKeyBuffer(sim::SimPc& pc) {
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(pc.StoreKey(kEsc));
}

TEST(Playback, AFullKeyboardBufferHoldsTheDueKeyUntilThereIsRoom) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        FillKeyBuffer(pc);
        Load(pc, p, {{0, kA}, {0, kB}});
        uint64_t keyboardInterrupts = pc.InterruptCount(0x09);
        // Each key waits 150 ticks for room: less than the limit each time,
        // more than it together.
        test::RunTicks(pc, p, 150);
        EXPECT_EQ(pc.KeyBuffer().back(), kEsc);
        EXPECT_EQ(pc.InterruptCount(0x09), keyboardInterrupts) << "int 09h only for a stored key";
        BiosReadKey();
        test::RunTicks(pc, p, 1);
        EXPECT_EQ(pc.KeyBuffer().back(), kA) << "typed on the first tick with room";
        test::RunTicks(pc, p, 150);
        EXPECT_EQ(pc.KeyBuffer().back(), kA);
        EXPECT_TRUE(p.action.PlaybackActive);
        BiosReadKey();
        test::Ticks last = test::RunTicks(pc, p, 1);
        EXPECT_EQ(pc.KeyBuffer().back(), kB);
        EXPECT_EQ(last.endTick, 1);
        EXPECT_EQ(pc.InterruptCount(0x09) - keyboardInterrupts, 2u);
        pc.ClearKeyBuffer();
    });
}

TEST(Playback, AKeyboardBufferThatStaysFullEndsPlaybackAfterAboutTenSeconds) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        FillKeyBuffer(pc);
        Load(pc, p, {{0, kA}, {0, kB}});
        const size_t speakerBefore = pc.SpeakerLog().size();
        test::Ticks seen = test::RunTicks(pc, p, 200);
        EXPECT_EQ(seen.endTick, kStalledTicksLimit);
        EXPECT_FALSE(p.action.PlaybackActive);
        EXPECT_FALSE(p.action.ActionInUse);
        EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>(15, kEsc));
        EXPECT_EQ(pc.SpeakerLog().size(), speakerBefore) << "a refused key makes no sound";
        pc.ClearKeyBuffer();
    });
}

// A key refused after a delay of half an hour: the count of ticks since the
// last key must not turn negative, or the key would stop being due and the
// playback would never give up.
TEST(Playback, AKeyRefusedAfterALongDelayStillGivesUpAfterAboutTenSeconds) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        FillKeyBuffer(pc);
        Load(pc, p, {{32586, kA}});
        DisableInterrupts();
        p.action.TicksSinceKey = 32700;  // the delay passed a while ago
        EnableInterrupts();
        test::Ticks seen = test::RunTicks(pc, p, 200);
        EXPECT_EQ(seen.endTick, kStalledTicksLimit);
        EXPECT_FALSE(p.action.PlaybackActive);
        pc.ClearKeyBuffer();
    });
}

}  // namespace
