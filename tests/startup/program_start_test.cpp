// Program start in the simulated PC: what each first argument prints, in
// which colours, and that nothing stays behind.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/kovrin_sim.h"

namespace {

const std::string kRule(78, '\xCD');

struct Line {
    uint8_t color;  // foreground; 0xFF: the normal attribute
    std::string text;
};
// Foreground colours run from 0 to 15, so this marker cannot be mistaken for one.
constexpr uint8_t kNormal = 0xFF;

const std::vector<Line> kBanner = {
    {15, kRule},
    {2, "Program \"Kovrin\" for computer infrared remote control (DOS version)"},
    {2, " version: KOVrin version 0.13"},
    {15, kRule},
};
const std::vector<Line> kSwitches = {
    {5, " Use switches:"},
    {15, "              -? ... for help"},
    {15, "              -c ... to configure"},
    {15, "              -r ... let resident"},
    {15, "              -u ... remove resident"},
    {15, kRule},
};
// A single space rather than an empty text: trimmed, it matches an empty row, yet it still gives
// ExpectScreen one cell whose attribute is checked.
const std::vector<Line> kBlank = {{kNormal, " "}};

// Keeps the order of the parts. An empty part adds nothing, so a start with no text of its own has
// its blank line right under the banner.
std::vector<Line> Join(std::initializer_list<std::vector<Line>> parts) {
    std::vector<Line> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every line on its own row from the top, each cell of it in its colour.
void ExpectScreen(sim::SimPc& pc, const std::vector<Line>& lines, uint8_t normal) {
    for (size_t row = 0; row < lines.size(); ++row) {
        const Line& line = lines[row];
        // The expected text loses its trailing blanks to match what ScreenRow returns. For an
        // all-blank line find_last_not_of gives npos, and adding 1 wraps it to 0, which yields the
        // empty string.
        EXPECT_EQ(pc.ScreenRow(static_cast<int>(row)), line.text.substr(0, line.text.find_last_not_of(' ') + 1))
            << "row " << row;
        // The background comes from the normal attribute and the foreground from the line: with
        // normal 0x1E, colour 15 gives 0x1F and colour 2 gives 0x12.
        uint8_t attribute = line.color == kNormal ? normal : static_cast<uint8_t>((normal & 0xF0) | line.color);
        // Runs over the untrimmed text, so leading and trailing blanks must carry the colour too.
        for (size_t column = 0; column < line.text.size(); ++column)
            ASSERT_EQ(pc.ScreenAttribute(static_cast<int>(row), static_cast<int>(column)), attribute)
                << "row " << row << " column " << column;
    }
    // Nothing may follow the last line, and the cursor must wait just below it: row 5 for banner
    // and blank line alone, row 11 with the six switch lines between them.
    EXPECT_EQ(pc.ScreenRow(static_cast<int>(lines.size())), "");
    EXPECT_EQ(pc.CursorRow(), static_cast<int>(lines.size()));
}

struct StartCase {
    const char* arguments;
    std::vector<Line> body;
};

class ProgramStart : public testing::TestWithParam<StartCase> {};

TEST_P(ProgramStart, PrintsBannerThenItsTextThenABlankLine) {
    // The second attribute has a coloured background, which shows that the program keeps the
    // screen's background instead of forcing black.
    for (uint8_t normal : {uint8_t{0x07}, uint8_t{0x1E}}) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.ClearScreen(normal);
        pc.SetCursor(0, 0);
        // The interrupt table is 256 vectors of 4 bytes at address 0. It is copied before the
        // start so that a vector left hooked shows up afterwards.
        std::vector<uint8_t> vectorsBefore(1024);
        for (uint32_t i = 0; i < 1024; ++i) vectorsBefore[i] = pc.Peek8(i);

        EXPECT_EQ(kovrin.Start(GetParam().arguments), 0);

        ExpectScreen(pc, Join({kBanner, GetParam().body, kBlank}), normal);
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(pc.Peek8(i), vectorsBefore[i]) << "vector byte " << i;
        EXPECT_FALSE(pc.LastProcess().resident);
    }
}

// Only the empty argument brings up the switch list. "-R", "-D", "-u2" and "-x" print nothing of
// their own: letter case counts, and so does anything after the letter.
INSTANTIATE_TEST_SUITE_P(Arguments, ProgramStart,
                         testing::Values(StartCase{"", kSwitches}, StartCase{"-R", {}}, StartCase{"-x", {}},
                                         StartCase{"-u2", {}}, StartCase{"-D", {}}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "-u2"
                             // becomes "arg_u2". The prefix keeps the name from being empty when
                             // there is no argument.
                             std::string name = "arg";
                             for (const char* c = info.param.arguments; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The help waits six times; a two-part key answers two of the pauses, a key
// that only an enhanced keyboard has none.
TEST(UsageHelp, WaitsSixTimesAndATwoPartKeyAnswersTwoPauses) {
    // F1 has a zero low byte, so it reads as two characters, a 0 and then the scan code.
    const KeyCode kF1 = 0x3B00, kF11 = 0x8500;
    // Answers per case: six plain keys give 6; F1 and four plain keys give 2 + 4 = 6; five plain
    // keys give 5; F11 and five plain keys give 0 + 5 = 5. Only the first two reach the end.
    struct Case {
        std::vector<KeyCode> keys;
        bool finishes;
    } cases[] = {
        {{0x2D78, 0x3920, 0x1C0D, 0x0231, 0x1071, 0x011B}, true},
        {{kF1, 0x2D78, 0x3920, 0x1C0D, 0x0231}, true},
        {{0x2D78, 0x3920, 0x1C0D, 0x0231, 0x1071}, false},
        {{kF11, 0x2D78, 0x3920, 0x1C0D, 0x0231, 0x1071}, false},
    };
    for (const Case& c : cases) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        uint64_t at = 100 * sim::kMs;
        for (KeyCode key : c.keys) {
            // The high byte of a key code is normally the make code, as 0x2D in 0x2D78. F11
            // differs: its code has 0x85 there while the key sends 0x57.
            const uint8_t make = key == kF11 ? 0x57 : static_cast<uint8_t>(key >> 8);
            pc.PressKey(key, make, at);
            at += 100 * sim::kMs;
        }
        // All keys are queued before the start, so a program still waiting would wait for ever;
        // the limit turns that into the exception expected below.
        pc.SetTimeLimit(at + 2 * sim::kSecond);
        if (c.finishes) {
            EXPECT_EQ(kovrin.Start("-?"), 0);
            std::string screen = pc.ScreenText();
            const std::string end = "  see Readme.txt file\n" + kRule + "\n";
            ASSERT_GE(screen.size(), end.size());
            EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << screen;
            EXPECT_EQ(pc.ScreenChar(pc.CursorRow() - 1, 0), ' ');  // the closing blank line
        } else {
            EXPECT_THROW(kovrin.Start("-?"), std::exception);  // still waiting at the sixth pause
        }
    }
}

}  // namespace
