#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ir/burst_builder.h"

namespace {

#ifdef KOVRIN_DECODE_PATH
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KovrinDecode : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kovrin-decode-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    ToolRun Decode(const std::string& input, const std::string& arguments = "") {
        const std::string in = dir_ + "/input.txt";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = std::string("'") + KOVRIN_DECODE_PATH + "' " + arguments + " '" + in + "' > '" +
                                    dir_ + "/out' 2> '" + dir_ + "/err'";
        const int status = std::system(command.c_str());
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ + "/out"), ReadFile(dir_ + "/err")};
    }

    std::string dir_;
};

// mode2 text of bursts separated by spaces of the given lengths.
std::string Mode2(const std::vector<std::pair<std::vector<uint32_t>, uint32_t>>& bursts) {
    std::string text = "space 4000000\n";
    for (const auto& burst : bursts) {
        for (size_t i = 0; i < burst.first.size(); ++i) {
            text += (i % 2 == 0 ? "pulse " : "space ") + std::to_string(burst.first[i]) + "\n";
        }
        text += "space " + std::to_string(burst.second) + "\n";
    }
    return text;
}

const char kPresses[] = "20DF10EF\n-\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n-\n20DF10EF\n20DF40BF\n";

std::vector<std::pair<std::vector<uint32_t>, uint32_t>> TwoButtons() {
    return {{NecFrame(0x20DF10EF), 40000}, {NecRepeat(), 96000}, {NecRepeat(), 96000}, {NecRepeat(), 96000},
            {NecRepeat(), 500000},         {NecFrame(0x20DF10EF), 40000}, {NecRepeat(), 96000},
            {NecRepeat(), 500000},         {NecFrame(0x20DF40BF), 40000}};
}

TEST_F(KovrinDecode, PressesWithRepeatsInMode2Text) {
    const ToolRun run = Decode(Mode2(TwoButtons()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kPresses);
    EXPECT_EQ(run.err, "");
    // The RTC's coarse counts and swapped levels give the same codes.
    EXPECT_EQ(Decode(Mode2(TwoButtons()), "--source rtc --invert").out, kPresses);
    EXPECT_EQ(Decode(Mode2(TwoButtons()), "--source tsc=100000000").out, kPresses);
}

// The robust former gives the frame's code for every repeat; both formers
// print side by side, the default first.
TEST_F(KovrinDecode, FormerOption) {
    const char robust[] = "20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n20DF40BF\n";
    EXPECT_EQ(Decode(Mode2(TwoButtons()), "--former standard").out, kPresses);
    EXPECT_EQ(Decode(Mode2(TwoButtons()), "--former robust --source rtc").out, robust);
    const ToolRun both = Decode(Mode2(TwoButtons()), "--former both --invert");
    EXPECT_EQ(both.out,
              "20DF10EF 20DF10EF\n- 20DF10EF\n20DF10EF 20DF10EF\n20DF10EF 20DF10EF\n20DF10EF 20DF10EF\n"
              "20DF10EF 20DF10EF\n- 20DF10EF\n20DF10EF 20DF10EF\n20DF40BF 20DF40BF\n");
    const ToolRun wrong = Decode(Mode2(TwoButtons()), "--former fast");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
}

TEST_F(KovrinDecode, NumberLinesAlternateFromAPulse) {
    std::string text;
    for (const auto& burst : TwoButtons()) {
        for (uint32_t d : burst.first) text += std::to_string(d) + " ";
        text += std::to_string(burst.second) + "\n";
    }
    const ToolRun run = Decode(text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kPresses);
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(KovrinDecode, CutsBurstsAsTheCapture) {
    // Under 10 changes a burst lasts 30 ms from its first change, whatever
    // the gaps: changes from 26.8 ms on join a repeat burst, from 30.8 ms on
    // they start the next.
    const std::vector<uint32_t> run(20, 560);
    EXPECT_EQ(Lines(Decode(Mode2({{NecRepeat(), 15000}, {run, 40000}})).out), 1u);
    EXPECT_EQ(Lines(Decode(Mode2({{NecRepeat(), 19000}, {run, 40000}})).out), 2u);
    // Once 10 changes are stored, 12.8 ms without a change end it.
    EXPECT_EQ(Decode(Mode2({{NecFrame(0x20DF10EF), 13000}, {NecFrame(0x20DF10EF), 40000}})).out,
              "20DF10EF\n20DF10EF\n");
    EXPECT_EQ(Lines(Decode(Mode2({{NecFrame(0x20DF10EF), 12700}, {NecFrame(0x20DF10EF), 40000}})).out), 1u);
    // A stream of changes is cut at 260.
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += (i % 2 == 0 ? "pulse 500\n" : "space 500\n");
    EXPECT_EQ(Lines(Decode(stream).out), 2u);
}

TEST_F(KovrinDecode, ReadsAServiceLogEntryAsOneBurst) {
    // The log's change lines, as KOVRIN.EXE writes them, with the times of
    // the PIT counts that stamped them.
    std::string text;
    for (int entry = 0; entry < 2; ++entry) {
        text += ";----------------------------------------\r\n";
        const std::vector<uint32_t> d = NecFrame(0x20DF10EF);
        uint64_t t = 0;
        char line[64];
        for (size_t i = 0; i <= d.size(); ++i) {
            const bool low = i % 2 == 0;
            std::snprintf(line, sizeof line, "%6llu.%03llu\t%d\r\n", (unsigned long long)(t / 1000),
                          (unsigned long long)(t % 1000), low ? 1 : 0);
            text += line;
            if (i == d.size()) break;
            const uint64_t next = t + d[i];
            std::snprintf(line, sizeof line, "%6llu.%03llu\t%d\t%6u.%03u\r\n", (unsigned long long)(next / 1000),
                          (unsigned long long)(next % 1000), low ? 1 : 0, d[i] / 1000, d[i] % 1000);
            text += line;
            t = next;
        }
        text += "Code= 20DF10EF;  ShiftCoded=FALSE ; KOVrin version 0.13\r\n";
    }
    const ToolRun run = Decode(text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "20DF10EF\n20DF10EF\n");
}

TEST_F(KovrinDecode, MalformedInputNamesTheLine) {
    // Whole presses before the fault: still nothing but the message.
    const std::string presses = Mode2(TwoButtons());
    const size_t after = Lines(presses);
    const struct {
        std::string input;
        size_t line;
    } cases[] = {
        {presses + "pulse 9000\nspace five\n", after + 2},
        {presses + "\n9000 4500\n", after + 2},
        {"9000 4500 560\n560 -1\n", 2},
        {"pulse 9000\nmark 4500\n", 2},
        {";----------------------------------------\r\n     0.000\t1\r\n     9.000\t1\t9\r\n", 3},
        {"\n;----------------------------------------\n     0.000\t1\n;---\n", 4},
        {"junk\n;----------------------------------------\n", 1},
        // Durations that add up past what the running time can hold.
        {"pulse 999999999999999\nspace 999999999999999\npulse 1\n", 2},
        {"1\n999999999999999 999999999999999 5\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(c.input.size() > 40 ? c.input.size() - 40 : 0));
        const ToolRun run = Decode(c.input);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("line " + std::to_string(c.line) + ":"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Decode("", "--source sun").status, 2);
}
#else
TEST(KovrinDecode, NotBuilt) { GTEST_SKIP() << "kovrin-decode is not part of this build"; }
#endif

}  // namespace
