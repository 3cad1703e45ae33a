// Command files: the loader's reading rules and the playback state it arms,
// and the writer's exact format and its failures.
#include <string>
#include <vector>

#include "commands/command_file.h"
#include "tests/commands/command_store_fixture.h"
#include "tests/support/line_ends.h"

namespace {

using test::Step;

const std::string kHeader = "[Delay]\t[Key]\tCode=ABCD\r\n";
// The low byte is the character and the high byte the scan code: 97 and 30 in a file give 61h and
// 1Eh, so 1E61h, the same key as the name a. Enter and Ctrl+Enter share the scan code 1Ch and
// differ in the character.
constexpr KeyCode kA = 0x1E61, kB = 0x3062, kEnter = 0x1C0D, kCtrlEnter = 0x1C0A;

// One file body and what ReadCommandFile makes of it; for a body that fails, steps stays empty and
// is not compared.
struct LoadCase {
    const char* name;
    std::string body;  // after the header line
    bool loads;
    std::vector<Step> steps;
};

// Delays are kept modulo 65536: 70000 gives 4464 and -1 gives 65535, while 99999999999 is refused
// as a number. A $ starts hexadecimal, so $1A is 26. A missing or unknown key only drops its step,
// but a delay that is no number fails the whole file, even on the last line. A key given as 0 and
// 144 is stored as 9000h.
const LoadCase kLoadCases[] = {
    {"HeaderOnly", "", true, {}},
    {"KeysByName", "0\ta\r\n5\tb\r\n12\tCtrl+Enter\r\n", true, {{0, kA}, {5, kB}, {12, kCtrlEnter}}},
    {"KeyByNumbers", "5\t97\t30\r\n", true, {{5, 0x1E61}}},
    {"ExtendedKeyByNumbers", "1\t0\t144\r\n", true, {{1, 0x9000}}},
    {"BlankLinesBetween", "\r\n1\ta\r\n\r\n\r\n2\tb\r\n\r\n", true, {{1, kA}, {2, kB}}},
    {"BlanksAroundFields", "  \t 3 \t  Enter \t \r\n\t4\t\tb\r\n", true, {{3, kEnter}, {4, kB}}},
    {"HexDelay", "$1A\ta\r\n$1a\tb\r\n", true, {{26, kA}, {26, kB}}},
    {"DelayKeepsLow16Bits", "70000\ta\r\n", true, {{4464, kA}}},
    {"SignedDelay", "-1\ta\r\n", true, {{65535, kA}}},
    // The key field is looked up by its first 15 characters only.
    {"KeyTextCutAt15", "2\t97\t30          junk\r\n", true, {{2, 0x1E61}}},
    {"LongUnknownKeyText", "2\tabcdefghijklmnopqrstuvwxyz\r\n3\tb\r\n", true, {{3, kB}}},
    {"UnknownKeyGivesNoStep", "1\tNoSuchKey\r\n2\tb\r\n", true, {{2, kB}}},
    {"DelayWithoutKeyGivesNoStep", "1\r\n2\t\r\n3\tb\r\n", true, {{3, kB}}},
    {"LfAloneEndsTheLine", "1\ta\n\n2\t\n3\tb\r4\ta", true, {{1, kA}, {3, kB}, {4, kA}}},
    {"LfAloneAfterTheDelay", "1\n2\tb\n", true, {{2, kB}}},
    {"LastLineWithoutLineEnd", "1\ta\r\n2\tb", true, {{1, kA}, {2, kB}}},
    {"CharacterTwentySixEndsTheFile", "1\ta\r\n\x1a" "2\tb\r\n", true, {{1, kA}}},
    {"ControlCharactersAtTheEnd", "1\ta\r\n\x01\x02 \t\r\n", true, {{1, kA}}},
    {"CommentLineFails", "1\ta\r\n; typed by hand\r\n2\tb\r\n", false, {}},
    {"InvalidDelayOnTheLastLineFails", "1\ta\r\n2x\tb\r\n", false, {}},
    {"InvalidDelayAloneOnTheLastLineFails", "1\ta\r\nx", false, {}},
    {"DelayTooLargeFails", "99999999999\ta\r\n", false, {}},
};

// Each case also as written on a system whose lines end in LF alone.
class LoadCommandFile : public test::CommandStore, public testing::WithParamInterface<std::tuple<LoadCase, bool>> {};

TEST_P(LoadCommandFile, FollowsTheReadingRules) {
    const auto& [c, lfOnly] = GetParam();
    pc.WriteFile("C:\\TEST.CMD", lfOnly ? test::LfOnly(kHeader + c.body) : kHeader + c.body);
    // What an earlier use left behind.
    program->action.ActionDelays[0] = 1234;
    program->action.StepCount = 77;
    program->action.NextDelay = 99;
    bool loaded = false;
    Run([&](Program& p) { loaded = ReadCommandFile(p, "C:\\TEST.CMD"); });
    ASSERT_EQ(loaded, c.loads);
    const Action& action = program->action;
    // The good lines ahead of a bad one must not arm anything: StepCount and NextDelay still hold
    // the 77 and 99 planted above, and neither playback flag is set.
    if (!c.loads) {
        EXPECT_FALSE(action.PlaybackActive);
        EXPECT_FALSE(action.ActionInUse);
        EXPECT_EQ(action.StepCount, 77);
        EXPECT_EQ(action.NextDelay, 99);
        return;
    }
    EXPECT_EQ(Loaded(), c.steps);
    // A file with a header alone still arms playback, with NextDelay 0 and not the 1234 left in
    // the first delay slot.
    EXPECT_TRUE(action.PlaybackActive);
    EXPECT_TRUE(action.ActionInUse);
    EXPECT_EQ(action.StepsSent, 0);
    EXPECT_EQ(action.TicksSinceKey, 0);
    // Without steps there is nothing to wait for.
    EXPECT_EQ(action.NextDelay, c.steps.empty() ? 0 : c.steps[0].first);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadCommandFile, testing::Combine(testing::ValuesIn(kLoadCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LoadCase, bool>>& info) {
                             // The suffix keeps the two runs of a case apart, as in HexDelay and
                             // HexDelay_LfOnly; test names must be unique.
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_LfOnly" : "");
                         });

using CommandFile = test::CommandStore;

TEST_F(CommandFile, MissingFileFailsWithoutTouchingPlayback) {
    // Starts as true, so that the false can only come from the call.
    bool loaded = true;
    Run([&](Program& p) { loaded = ReadCommandFile(p, "C:\\NONE.CMD"); });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(program->action.PlaybackActive);
}

TEST_F(CommandFile, DelayOverrideReplacesEveryDelay) {
    pc.WriteFile("C:\\TEST.CMD", kHeader + "0\ta\r\n50\tb\r\n$FFFF\tEnter\r\n");
    program->DelayOverride = true;
    program->DelayOverrideValue = 3;
    Run([&](Program& p) { EXPECT_TRUE(ReadCommandFile(p, "C:\\TEST.CMD")); });
    // The delays 0, 50 and FFFFh all become 3 in memory, and NextDelay follows the first of them,
    // while the file keeps its own values.
    EXPECT_EQ(Loaded(), (std::vector<Step>{{3, kA}, {3, kB}, {3, kEnter}}));
    EXPECT_EQ(program->action.NextDelay, 3);
    EXPECT_EQ(pc.ReadFile("C:\\TEST.CMD"), kHeader + "0\ta\r\n50\tb\r\n$FFFF\tEnter\r\n");
}

TEST_F(CommandFile, StepsPastTheThousandthAreIgnored) {
    std::string body;
    // Of 1005 steps the first 1000 are kept. Each step's delay is its own number, so the last slot
    // must hold 1000, and as an even number that step has the key b.
    for (int i = 1; i <= 1005; ++i) body += std::to_string(i) + "\t" + (i % 2 ? "a" : "b") + "\r\n";
    body += "not a number\r\n";  // past the buffer: never looked at
    pc.WriteFile("C:\\TEST.CMD", kHeader + body);
    program->action.LearnedCount = 0xBEEF;  // the field after the buffer
    bool loaded = false;
    Run([&](Program& p) { loaded = ReadCommandFile(p, "C:\\TEST.CMD"); });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(program->action.StepCount, kActionSteps);
    EXPECT_EQ(program->action.ActionDelays[0], 1);
    EXPECT_EQ(program->action.ActionDelays[kActionSteps - 1], 1000);
    EXPECT_EQ(program->action.ActionKeys[kActionSteps - 1], kB);
    EXPECT_EQ(program->action.LearnedCount, 0xBEEF);
}

TEST_F(CommandFile, WritesHeaderAndOneLinePerStep) {
    // FFFFh has no key name and is written as its two bytes, 255 and 255; 1E61h is the code of a
    // and comes out by name.
    Record({{0, kA}, {18, kCtrlEnter}, {65535, 0xFFFF}, {7, 0x1E61}});
    bool written = false;
    Run([&](Program& p) { written = WriteCommandFile(p, "C:\\NEW.CMD", "20DF10EF"); });
    EXPECT_TRUE(written);
    EXPECT_EQ(pc.ReadFile("C:\\NEW.CMD"),
              "[Delay]\t[Key]\tCode=20DF10EF\r\n0\ta\r\n18\tCtrl+Enter\r\n65535\t255\t255\r\n7\ta\r\n");
}

TEST_F(CommandFile, WrittenFileLoadsBackTheSameAction) {
    std::vector<Step> steps;
    // Fills the whole buffer. The delays run through the 16-bit range and wrap, 979 * 67 = 65593
    // giving 57, and two keys in three are codes from 2001h up instead of Enter.
    for (uint16_t i = 0; i < kActionSteps; ++i)
        steps.emplace_back(static_cast<uint16_t>(i * 67), static_cast<KeyCode>(i % 3 == 0 ? kEnter : 0x2000 + i));
    Record(steps);
    Run([&](Program& p) {
        EXPECT_TRUE(WriteCommandFile(p, "C:\\ROUND.CMD", "AB"));
        EXPECT_TRUE(ReadCommandFile(p, "C:\\ROUND.CMD"));
    });
    EXPECT_EQ(Loaded(), steps);
}

TEST_F(CommandFile, WritingReplacesTheWholeFile) {
    pc.WriteFile("C:\\OLD.CMD", "[Delay]\t[Key]\tCode=OLD\r\n1\ta\r\n2\tb\r\n3\tEnter\r\n; a note\r\n");
    // One step replaces three and a note, so leftovers behind the new, shorter text would show.
    Record({{4, kB}});
    Run([&](Program& p) { EXPECT_TRUE(WriteCommandFile(p, "C:\\OLD.CMD", "NEW")); });
    EXPECT_EQ(pc.ReadFile("C:\\OLD.CMD"), "[Delay]\t[Key]\tCode=NEW\r\n4\tb\r\n");
}

// An empty recording counts as success: an existing file keeps its contents and a missing one is
// not created.
TEST_F(CommandFile, NoRecordedKeysWritesNothing) {
    pc.WriteFile("C:\\OLD.CMD", kHeader + "1\ta\r\n");
    program->action.LearnedCount = 0;
    Run([&](Program& p) {
        EXPECT_TRUE(WriteCommandFile(p, "C:\\OLD.CMD", "NEW"));
        EXPECT_TRUE(WriteCommandFile(p, "C:\\NONE.CMD", "NEW"));
    });
    EXPECT_EQ(pc.ReadFile("C:\\OLD.CMD"), kHeader + "1\ta\r\n");
    EXPECT_FALSE(pc.FileExists("C:\\NONE.CMD"));
}

TEST_F(CommandFile, WriteFailuresAreReportedAndLeaveNoPartFile) {
    Record({{1, kA}, {2, kB}});
    pc.WriteFile("C:\\LOCKED.CMD", kHeader);
    pc.SetFileAttributes("C:\\LOCKED.CMD", 0x01);
    Run([&](Program& p) {
        EXPECT_FALSE(WriteCommandFile(p, "C:\\LOCKED.CMD", "X")) << "read-only file";
        EXPECT_FALSE(WriteCommandFile(p, "C:\\NODIR\\A.CMD", "X")) << "missing directory";
        // The header alone needs 22 bytes, so with 20 free the write cannot be completed.
        pc.SetDiskFree(20);
        EXPECT_FALSE(WriteCommandFile(p, "C:\\FULL.CMD", "X")) << "full disk";
        pc.SetDiskFree(-1);
        pc.FailDosCall(0x40, 1, 0x1D);
        EXPECT_FALSE(WriteCommandFile(p, "C:\\FAULT.CMD", "X")) << "write fault";
    });
    EXPECT_EQ(pc.ReadFile("C:\\LOCKED.CMD"), kHeader);
    EXPECT_FALSE(pc.FileExists("C:\\FULL.CMD"));
    EXPECT_FALSE(pc.FileExists("C:\\FAULT.CMD"));
}

}  // namespace
