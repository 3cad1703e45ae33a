// The "-c" dialogue in the simulated PC, driven by key presses: what each
// question shows, what the answers do to the rewritten settings file, the
// hot keys taken as pressed, and the ways the dialogue ends early.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/kovrin_sim.h"

namespace {

using test::Ini;

const std::string kRule(78, '\xCD');

struct Press {
    KeyCode key;
    uint8_t make;  // the make code the keyboard sends
};
using Answer = std::vector<Press>;

constexpr Press kEnter{0x1C0D, 0x1C};
constexpr Press kF1{0x3B00, 0x3B};
constexpr Press kF2{0x3C00, 0x3C};
constexpr Press kPadEnter{0xE00D, 0x1C};
constexpr Press kCtrlPadPlus{0x9000, 0x4E};

// A typed line and Enter. The scan code of a character does not matter to
// line input; one of an ordinary key stands for all.
Answer Line(const std::string& text) {
    Answer keys;
    for (char c : text) keys.push_back({static_cast<KeyCode>(0x1000 | static_cast<uint8_t>(c)), 0x10});
    keys.push_back(kEnter);
    return keys;
}
Answer Key(Press press) { return {press}; }

// Each answer well after the question before it was answered, so that
// nothing is typed ahead unless a test means it.
uint64_t Type(sim::SimPc& pc, const std::vector<Answer>& answers, uint64_t start = 300 * sim::kMs) {
    uint64_t at = start;
    for (const Answer& answer : answers) {
        for (const Press& press : answer) {
            pc.PressKey(press.key, press.make, at);
            at += 10 * sim::kMs;
        }
        at += 200 * sim::kMs;
    }
    pc.SetTimeLimit(at + 5 * sim::kSecond);
    return at;
}

// What lies beside the program after a start that got as far as the
// dialogue: its own files, no new or old settings file left behind.
const std::vector<std::string> kProgramFiles = {"KOVRIN.INI", "KOVRIN.KEY", "KOVRIN.LST"};

std::vector<Answer> AllEnter() { return std::vector<Answer>(8, Line("")); }

// The screen rows below the banner, the cursor's included, without the blank
// ones at the end.
std::vector<std::string> DialogueRows(sim::SimPc& pc) {
    std::vector<std::string> rows;
    int last = pc.CursorRow();
    for (int row = 4; row <= last && row < sim::SimPc::kRows; ++row) rows.push_back(pc.ScreenRow(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

const std::string kSettings = Ini({"COMNumber=2", "COMADDR=$2F8", "COMIRQ=3", "COMInputSignal=dcd",
                                   "StartLearningKey=F1", "StopLearningKey=0\t60", "TimingSource=rtc",
                                   "EnableActionSound=0", "ServiceMode=3"});

TEST(ConfigurationDialogue, EnterEverywhereKeepsEveryValueButTheServiceMode) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.ClearScreen(0x1E);
    pc.SetCursor(0, 0);
    pc.WriteFile("C:\\KOVRIN.INI", kSettings);
    Type(pc, AllEnter());

    EXPECT_EQ(kovrin.Start("-c"), 0);

    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"),
              Ini({"COMNumber=2", "COMADDR=$02F8", "COMIRQ=3", "COMInputSignal=DCD", "StartLearningKey=F1",
                   "StopLearningKey=F2", "TimingSource=RTC", "EnableActionSound=0", "ServiceMode=0"}));
    EXPECT_EQ(pc.ListDirectory("C:\\"), kProgramFiles);
    const std::vector<std::string> rows = {
        "Configuration (Enter = no change):",
        "COM Number [now:2] (1,2,3,4):",
        "COM Address [now:02F8] (e.g. 2f8):",
        "COM IRQ [now:3] (4,3):",
        "COM Input Pin [now:DCD] (CTS,DSR,DCD):",
        "Key for start learning [now:F1] (press key!):",
        "Key for stop learning [now:F2] (press key!):",
        "Timing source [now:RTC] (Auto,Time,RTC,Pentium):",
        "EnableActionSound [now:0] (0,1):",
        kRule,
        "",  // the closing line of a single blank
    };
    EXPECT_EQ(DialogueRows(pc), std::vector<std::string>(rows.begin(), rows.end() - 1));
    EXPECT_EQ(pc.CursorRow(), 4 + static_cast<int>(rows.size()));
    EXPECT_EQ(pc.ScreenAttribute(4, 0), 0x15);   // heading magenta
    EXPECT_EQ(pc.ScreenAttribute(5, 0), 0x17);   // questions light grey
    EXPECT_EQ(pc.ScreenAttribute(12, 0), 0x17);
    EXPECT_EQ(pc.ScreenAttribute(13, 0), 0x1F);  // rule white
    EXPECT_EQ(pc.ScreenAttribute(14, 0), 0x1E);  // then the normal attribute
}

// The former is not asked for; the dialogue asks what it asks without it
// and writes the robust former's line back.
TEST(ConfigurationDialogue, TheRobustFormerIsKeptWithoutAQuestion) {
    std::vector<std::string> rows[2];
    for (int robust = 0; robust < 2; ++robust) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.WriteFile("C:\\KOVRIN.INI", kSettings + (robust != 0 ? "CodeFormer=rob\r\n" : ""));
        Type(pc, AllEnter());
        EXPECT_EQ(kovrin.Start("-c"), 0);
        const std::string written = Ini({"COMNumber=2", "COMADDR=$02F8", "COMIRQ=3", "COMInputSignal=DCD",
                                         "StartLearningKey=F1", "StopLearningKey=F2", "TimingSource=RTC",
                                         "EnableActionSound=0", "ServiceMode=0"});
        EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), written + (robust != 0 ? "CodeFormer=Robust\r\n" : ""));
        rows[robust] = DialogueRows(pc);
    }
    EXPECT_EQ(rows[1], rows[0]);
}

TEST(ConfigurationDialogue, AnswersChangeWhatTheyName) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::string> ini;
        std::vector<std::string> shown;  // rows of questions 5 and 6 as answered
    };
    const Case cases[] = {
        {"valid answers",
         {Line("3"), Line("2f8"), Line("12"), Line("dsrx"), Key(kF1), Key(kPadEnter), Line("pen"), Line("5")},
         {"COMNumber=3", "COMADDR=$02F8", "COMIRQ=12", "COMInputSignal=DSR", "StartLearningKey=F1",
          "StopLearningKey=GreyEnter", "TimingSource=Pentium", "EnableActionSound=1", "ServiceMode=0"},
         {"Key for start learning [now:Ctrl+Grey+] (press key!): F1",
          "Key for stop learning [now:Ctrl+Grey-] (press key!): GreyEnter"}},
        {"invalid answers change nothing",
         {Line("3 "), Line("$2f8"), Line("0x3"), Line("ds"), Key(kEnter), Key(kEnter), Line("RT"), Line("0 ")},
         {"COMNumber=1", "COMADDR=$03F8", "COMIRQ=4", "COMInputSignal=DSR", "StartLearningKey=Ctrl+Grey+",
          "StopLearningKey=Ctrl+Grey-", "TimingSource=Auto", "EnableActionSound=1", "ServiceMode=0"},
         {"Key for start learning [now:Ctrl+Grey+] (press key!):",
          "Key for stop learning [now:Ctrl+Grey-] (press key!):"}},
        {"leading blanks pass, hot keys may be equal",
         {Line(" 4"), Line("ffff"), Line("-1"), Line("cts"), Key(kF2), Key(kF2), Line("Timer"), Line(" 0")},
         {"COMNumber=4", "COMADDR=$FFFF", "COMIRQ=-1", "COMInputSignal=CTS", "StartLearningKey=F2",
          "StopLearningKey=F2", "TimingSource=Time", "EnableActionSound=0", "ServiceMode=0"},
         {"Key for start learning [now:Ctrl+Grey+] (press key!): F2",
          "Key for stop learning [now:Ctrl+Grey-] (press key!): F2"}},
        {"line editing and the default hot key pressed again",
         {Line("9\b2"), Line("3e8"), Line("5"), Line("DCD"), Key(kCtrlPadPlus), Key(kF1), Line("auto"), Line("0")},
         {"COMNumber=2", "COMADDR=$03E8", "COMIRQ=5", "COMInputSignal=DCD", "StartLearningKey=Ctrl+Grey+",
          "StopLearningKey=F1", "TimingSource=Auto", "EnableActionSound=0", "ServiceMode=0"},
         {"Key for start learning [now:Ctrl+Grey+] (press key!): Ctrl+Grey+",
          "Key for stop learning [now:Ctrl+Grey-] (press key!): F1"}},
    };
    for (const Case& c : cases) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        Type(pc, c.answers);
        EXPECT_EQ(kovrin.Start("-c"), 0) << c.name;
        EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), Ini(c.ini)) << c.name;
        std::vector<std::string> rows = DialogueRows(pc);
        ASSERT_GE(rows.size(), 7u) << c.name;
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.begin() + 7), c.shown) << c.name;
    }
}

TEST(ConfigurationDialogue, UnnamedHotKeyIsShownAndWrittenInNumbers) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.KEY", "names\r\n0 59 F1\r\n");
    pc.WriteFile("C:\\KOVRIN.INI", Ini({"StopLearningKey=F1"}));
    Type(pc, {Line(""), Line(""), Line(""), Line(""), Key(kPadEnter), Key(kEnter), Line(""), Line("")});

    EXPECT_EQ(kovrin.Start("-c"), 0);

    std::vector<std::string> rows = DialogueRows(pc);
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[5], "Key for start learning [now:0\t144] (press key!): 13\t224");
    EXPECT_EQ(rows[6], "Key for stop learning [now:F1] (press key!):");
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"),
              Ini({"COMNumber=1", "COMADDR=$03F8", "COMIRQ=4", "COMInputSignal=DSR", "StartLearningKey=13\t224",
                   "StopLearningKey=F1", "TimingSource=Auto", "EnableActionSound=1", "ServiceMode=0"}));
}

// Keys typed while question 4 is still being answered: the first one after
// its Enter answers question 5, the rest (a two-part key among them) are
// thrown away, and question 6 waits for a new key.
TEST(ConfigurationDialogue, KeyTypedAheadAnswersTheKeyQuestionAndTheRestIsDrained) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    // Everything up to question 5 is in the keyboard buffer before the
    // first question is shown.
    std::vector<Press> ahead = {kEnter, kEnter, kEnter};
    for (const Press& p : Line("cts")) ahead.push_back(p);
    ahead.push_back(kF1);
    ahead.push_back(kF2);
    ahead.push_back({0x1E61, 0x1E});
    uint64_t at = 1 * sim::kMs;
    for (const Press& p : ahead) {
        pc.PressKey(p.key, p.make, at, 200 * sim::kUs);
        at += 400 * sim::kUs;
    }
    Type(pc, {Key(kEnter), Line("time"), Line("")}, 500 * sim::kMs);

    EXPECT_EQ(kovrin.Start("-c"), 0);

    std::vector<std::string> rows = DialogueRows(pc);
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[4], "COM Input Pin [now:DSR] (CTS,DSR,DCD): cts");
    EXPECT_EQ(rows[5], "Key for start learning [now:Ctrl+Grey+] (press key!): F1");
    EXPECT_EQ(rows[6], "Key for stop learning [now:Ctrl+Grey-] (press key!):");
    EXPECT_EQ(rows[7], "Timing source [now:Auto] (Auto,Time,RTC,Pentium): time");
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"),
              Ini({"COMNumber=1", "COMADDR=$03F8", "COMIRQ=4", "COMInputSignal=CTS", "StartLearningKey=F1",
                   "StopLearningKey=Ctrl+Grey-", "TimingSource=Time", "EnableActionSound=1", "ServiceMode=0"}));
}

TEST(ConfigurationDialogue, CtrlBreakEndsWith255AndLeavesTheSettingsFileAlone) {
    for (int answered : {0, 3, 5, 7}) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.WriteFile("C:\\KOVRIN.INI", kSettings);
        std::vector<Answer> answers = {Line("3"), Line("2e8"), Line("5"), Line("cts"),
                                       Key(kF2),  Key(kF1),    Line("pen"), Line("1")};
        answers.resize(static_cast<size_t>(answered));
        uint64_t end = Type(pc, answers);
        pc.CtrlBreakAt(end + 100 * sim::kMs);

        EXPECT_EQ(kovrin.Start("-c"), 255) << answered;

        EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), kSettings) << answered;
        EXPECT_EQ(pc.ListDirectory("C:\\"), kProgramFiles) << answered;
        std::vector<std::string> rows = DialogueRows(pc);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().substr(rows.back().size() - 2), "^C") << answered;
    }
}

TEST(ConfigurationDialogue, ReadOnlySettingsFileEndsBeforeTheFirstQuestion) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", kSettings);
    pc.SetFileAttributes("C:\\KOVRIN.INI", 0x01);
    Type(pc, AllEnter());

    EXPECT_EQ(kovrin.Start("-c"), 0);

    EXPECT_EQ(DialogueRows(pc), (std::vector<std::string>{"Configuration (Enter = no change):",
                                                             "Unable to write to Ini file \"C:\\KOVRIN.ini\"."}));
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), kSettings);
    EXPECT_EQ(pc.ListDirectory("C:\\"), kProgramFiles);
}

// The early test also needs room for the new file beside the settings file.
TEST(ConfigurationDialogue, NoRoomForANewFileEndsBeforeTheFirstQuestion) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", kSettings);
    // The first create after those of an ordinary start is the dialogue's.
    uint64_t before = pc.DosCallCount(0x3C);
    kovrin.Start("-x");
    pc.FailDosCall(0x3C, static_cast<int>(pc.DosCallCount(0x3C) - before) + 1, kDosAccessDenied);
    pc.ClearScreen();
    pc.SetCursor(0, 0);
    Type(pc, AllEnter());

    EXPECT_EQ(kovrin.Start("-c"), 0);

    std::vector<std::string> rows = DialogueRows(pc);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "Unable to write to Ini file \"C:\\KOVRIN.ini\".");
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), kSettings);
}

TEST(ConfigurationDialogue, FailedWriteAtTheEndIsARuntimeErrorAndKeepsTheOldFile) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", kSettings);
    uint64_t end = Type(pc, {Line("3"), Line(""), Line(""), Line(""), Key(kEnter), Key(kEnter), Line(""), Line("")});
    // The disk fills up while the last question waits.
    pc.At(end - 300 * sim::kMs, [&pc] { pc.SetDiskFree(40); });

    EXPECT_EQ(kovrin.Start("-c"), kDosWriteFault);

    std::vector<std::string> rows = DialogueRows(pc);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Runtime error 29 at RunConfiguration");
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), kSettings);
    EXPECT_EQ(pc.ListDirectory("C:\\"), kProgramFiles);
}

TEST(ConfigurationDialogue, WithoutASettingsFileTheDefaultsAreWrittenFirst) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    std::filesystem::remove(pc.HostPath("C:\\KOVRIN.INI"));
    Type(pc, {Line("2"), Line(""), Line(""), Line(""), Key(kEnter), Key(kEnter), Line(""), Line("")});

    EXPECT_EQ(kovrin.Start("-c"), 0);

    std::vector<std::string> rows = DialogueRows(pc);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], "Ini file \"C:\\KOVRIN.ini\" not found.");
    EXPECT_EQ(rows[1], "Configuring to default values!");
    EXPECT_EQ(rows[2], "Configuration (Enter = no change):");
    EXPECT_EQ(rows[3], "COM Number [now:1] (1,2,3,4): 2");
    EXPECT_EQ(rows[11], kRule);
    EXPECT_EQ(pc.CursorRow(), 4 + 13);  // after the blank line
    std::string expected = test::DefaultSettings();
    expected.replace(0, std::string("COMNumber=1").size(), "COMNumber=2");
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), expected);
}

}  // namespace
