// The console library in the simulated PC: line input with editing, two-part
// keys, and Ctrl-Break in the foreground.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "sim/sim_pc.h"

namespace {

// Schedules every press before the program starts, the first at 10 ms and the rest 30 ms apart, so
// the keys arrive while ReadLine runs. The scan code is the key's high byte: kEnter, 0x1C0D, is
// pressed with 0x1C.
void Type(sim::SimPc& pc, const std::vector<KeyCode>& keys) {
    uint64_t at = 10 * sim::kMs;
    for (KeyCode key : keys) {
        pc.PressKey(key, static_cast<uint8_t>(key >> 8), at);
        at += 30 * sim::kMs;
    }
}

// Each character gets the same scan code, 0x10, so only the low byte tells the keys apart. The
// cast to uint8_t keeps a negative char from spreading its sign into the scan byte.
std::vector<KeyCode> Text(const std::string& text) {
    std::vector<KeyCode> keys;
    for (char c : text) keys.push_back(static_cast<KeyCode>(0x1000 | static_cast<uint8_t>(c)));
    return keys;
}

constexpr KeyCode kEnter = 0x1C0D, kBackspace = 0x0E08, kF1 = 0x3B00, kGreyUp = 0x48E0, kF11 = 0x8500;

TEST(ConsoleLineInput, EditsEchoesAndCuts) {
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        std::string line;
    };
    // 45 more characters than the line holds; Enter comes after them, so it must still end the
    // line once the surplus is dropped.
    std::vector<KeyCode> longLine = Text(std::string(300, 'x'));
    longLine.push_back(kEnter);
    const Case cases[] = {
        {"plain", [] { auto k = Text("dsr"); k.push_back(kEnter); return k; }(), "dsr"},
        {"backspace", {0x1061, 0x1062, kBackspace, 0x1063, kEnter}, "ac"},
        {"backspace on empty line", {kBackspace, kBackspace, 0x1061, kEnter}, "a"},
        {"two-part keys give no text", {kF1, 0x1061, kGreyUp, kEnter}, "a"},
        {"blanks are kept", {0x3920, 0x1030, 0x3920, kEnter}, " 0 "},
        {"cut at 255", longLine, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        sim::SimPc pc;
        Type(pc, c.keys);
        std::string line;
        pc.RunProcess("C:\\T.EXE", "", [&] {
            Console console{};
            InitConsole(console);
            char buffer[kLineInputMax + 1];
            ReadLine(console, buffer);
            line = buffer;
            EndProgram(console, 0);
        });
        EXPECT_EQ(line, c.line) << c.name;
        // A line of 80 or more would run past the first screen row, so the 255-character case
        // checks only the returned text.
        if (line.size() < 80) {
            // Trailing blanks are cut from the expected text: " 0 " is compared as " 0".
            EXPECT_EQ(pc.ScreenRow(0), line.substr(0, line.find_last_not_of(' ') + 1)) << c.name;
            EXPECT_EQ(pc.CursorRow(), 1) << c.name;
        }
    }
}

// Keys as the standard keyboard service gives them: a grey key like its
// white twin, and a key only an enhanced keyboard has (F11) not at all, for
// reading and for the key test alike.
TEST(ConsoleReadKey, TwoPartKeyGivesZeroThenScanCode) {
    sim::SimPc pc;
    // F1 and grey Up give two reads each and the letter one, which makes the five reads below. The
    // last F11 stays behind them, so KeyPressed must be false even with that key stored.
    for (KeyCode key : {kF11, kF1, kGreyUp, kF11, KeyCode{0x1E61}, kF11}) pc.StoreKey(key);
    std::vector<int> read;
    pc.RunProcess("C:\\T.EXE", "", [&] {
        Console console{};
        InitConsole(console);
        for (int i = 0; i < 5; ++i) read.push_back(static_cast<uint8_t>(ReadKey(console)));
        EXPECT_FALSE(KeyPressed(console));
        EndProgram(console, 0);
    });
    EXPECT_EQ(read, (std::vector<int>{0, 0x3B, 0, 0x48, 0x61}));
}

void CountCleanup(void* context) { ++*static_cast<int*>(context); }

TEST(ConsoleBreak, EndsWith255AfterCleanupAndGivesTheVectorsBack) {
    sim::SimPc pc;
    FarPtr before1B = pc.Vector(0x1B), before23 = pc.Vector(0x23);
    // No key is ever pressed here, so ReadKey is still waiting when the break comes at 50 ms.
    pc.CtrlBreakAt(50 * sim::kMs);
    int cleanups = 0;
    bool ownedWhileRunning = false;
    int exitCode = pc.RunProcess("C:\\T.EXE", "", [&] {
        Console console{};
        InitConsole(console);
        console.breakCleanup = CountCleanup;
        console.breakContext = &cleanups;
        // Compared inside the process, because both vectors must be back at their old values once
        // it has ended.
        ownedWhileRunning = pc.Vector(0x1B) != before1B && pc.Vector(0x23) != before23;
        ReadKey(console);
        ADD_FAILURE() << "ReadKey returned after Ctrl-Break";
    });
    EXPECT_EQ(exitCode, 255);
    EXPECT_EQ(cleanups, 1);
    EXPECT_TRUE(ownedWhileRunning);
    EXPECT_EQ(pc.Vector(0x1B), before1B);
    EXPECT_EQ(pc.Vector(0x23), before23);
    EXPECT_EQ(pc.ScreenRow(0), "^C");
}

}  // namespace
