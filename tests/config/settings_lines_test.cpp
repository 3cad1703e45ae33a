/*
 * Feeds single settings lines to ApplySettingsLine and checks which fields of a Config change and
 * which keep their values. The fixture holds the Config and a small key-name table. SetUp fills
 * both, and the table-driven tests call it again before each row, so a row is measured against the
 * built-in defaults and a refused line shows as a default left in place. Tests that apply several
 * lines without a reset check what one line leaves for the next.
 */
#include "config/settings.h"
#include "tests/support/key_name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class SettingsLines : public ::testing::Test {
protected:
    // Runs before each test by GoogleTest's rule, and again by hand inside the loops. It must
    // therefore set every fixture member anew, or one row's result would leak into the next.
    void SetUp() override {
        SetDefaultConfig(config);
        // The last name is exactly 15 characters long, the most that count as key text, so a
        // longer value beginning with it still finds 0x1E61.
        keyNames = test::MakeKeyNames({{"CtrlPad+", 0x9000}, {"F1", 0x3B00}, {"Abcdefghijklmno", 0x1E61}});
    }
    // The length goes along with the pointer, so a NUL inside the line does not end it. It is
    // passed in 16 bits, so a test line must stay below 65536 characters.
    void Apply(const std::string& line) {
        char value[kSettingsValueMax + 1];
        ApplySettingsLine(config, keyNames, line.c_str(), static_cast<uint16_t>(line.size()), value);
    }
    Config config{};
    KeyNameTable keyNames{};
};

TEST_F(SettingsLines, DefaultsAreTheBuiltInValues) {
    EXPECT_EQ(config.COMNumber, 1);
    EXPECT_EQ(config.COMADDR, 0x3F8);
    EXPECT_EQ(config.COMIRQ, 4);
    EXPECT_EQ(config.COMInputSignal, kPinDsr);
    EXPECT_EQ(config.StartLearningKey, 0x9000);
    EXPECT_EQ(config.StopLearningKey, 0x8E00);
    EXPECT_EQ(config.TimingSource, kTimingAuto);
    EXPECT_TRUE(config.EnableActionSound);
    EXPECT_EQ(config.ServiceMode, 0);
    EXPECT_EQ(config.CodeFormer, kFormerStandard);
}

// A refused number leaves the default in place: 4 for COMIRQ, 1 for COMNumber. Numbers are read in
// 32 bits and then cut to 16, so 70000 is stored as 70000 - 65536 = 4464, while 99999999999 does
// not fit 32 bits and is refused.
TEST_F(SettingsLines, NumericKeys) {
    const struct {
        const char* line;
        int16_t Config::*field;
        int16_t expected;
    } cases[] = {
        {"COMIRQ=3", &Config::COMIRQ, 3},
        {"COMIRQ = 3", &Config::COMIRQ, 4},  // "COMIRQ " is no key
        {"COMIRQ= \t3\t ", &Config::COMIRQ, 3},
        {"comirq=3", &Config::COMIRQ, 4},    // keys are case-sensitive
        {";COMIRQ=3", &Config::COMIRQ, 4},
        {"COMIRQ3", &Config::COMIRQ, 4},
        {"COMNumber=3x", &Config::COMNumber, 1},
        {"COMNumber=", &Config::COMNumber, 1},
        {"COMNumber= \t ", &Config::COMNumber, 1},
        {"COMNumber=-2", &Config::COMNumber, -2},
        {"COMNumber=70000", &Config::COMNumber, 4464},
        {"COMNumber=99999999999", &Config::COMNumber, 1},
        {"COMNumber=2=3", &Config::COMNumber, 1},  // the key ends at the first "="
        {"ServiceMode=1", &Config::ServiceMode, 1},
        {"ServiceMode=$ff", &Config::ServiceMode, 255},
    };
    for (const auto& c : cases) {
        SetUp();
        Apply(c.line);
        EXPECT_EQ(config.*c.field, c.expected) << c.line;
    }
}

// The dollar sign marks hexadecimal: $2f8 and 760 are the same address (2*256 + 15*16 + 8), but
// 2F8 without the sign is refused and 0x3F8 stays. The field is unsigned, so -1 reads back as
// 0xFFFF.
TEST_F(SettingsLines, PortAddress) {
    const struct {
        const char* line;
        uint16_t expected;
    } cases[] = {{"COMADDR=$2f8", 0x2F8}, {"COMADDR=760", 0x2F8}, {"COMADDR=2F8", 0x3F8}, {"COMADDR=$FFFF", 0xFFFF},
                 {"COMADDR=-1", 0xFFFF},  {"COMADDR=", 0x3F8}};
    for (const auto& c : cases) {
        SetUp();
        Apply(c.line);
        EXPECT_EQ(config.COMADDR, c.expected) << c.line;
    }
}

TEST_F(SettingsLines, SoundIsTrueForAnyNonZeroNumber) {
    Apply("EnableActionSound=0");
    EXPECT_FALSE(config.EnableActionSound);
    Apply("EnableActionSound=5");
    EXPECT_TRUE(config.EnableActionSound);
    // Back to false first: a refused "yes" must leave false standing, which the default of true
    // could not show.
    Apply("EnableActionSound=0");
    Apply("EnableActionSound=yes");
    EXPECT_FALSE(config.EnableActionSound);
    Apply("EnableActionSound=65536");  // low 16 bits are 0
    EXPECT_FALSE(config.EnableActionSound);
}

// Three characters must be there and agree, in either letter case; what follows them is ignored.
// So "dcdx" selects DCD, while "DC" and "RT" are too short and change nothing. Both fields are
// checked on every row, so a line that touched the other key's field would fail too.
TEST_F(SettingsLines, NamedValuesCountTheirFirstThreeCharacters) {
    const struct {
        const char* line;
        uint8_t signal;
        uint8_t timing;
    } cases[] = {
        {"COMInputSignal=CTS", kPinCts, kTimingAuto},   {"COMInputSignal=dcdx", kPinDcd, kTimingAuto},
        {"COMInputSignal=dsr", kPinDsr, kTimingAuto},   {"COMInputSignal=DC", kPinDsr, kTimingAuto},
        {"COMInputSignal=RTS", kPinDsr, kTimingAuto},   {"COMInputSignal= cts ", kPinCts, kTimingAuto},
        {"TimingSource=pentium", kPinDsr, kTimingPentium}, {"TimingSource=Timer", kPinDsr, kTimingTime},
        {"TimingSource=RT", kPinDsr, kTimingAuto},      {"TimingSource=rtc", kPinDsr, kTimingRtc},
        {"TimingSource=Time", kPinDsr, kTimingTime},    {"TimingSource=Automatic", kPinDsr, kTimingAuto},
        {"TimingSource=Pen", kPinDsr, kTimingPentium},  {"TimingSource=", kPinDsr, kTimingAuto},
    };
    for (const auto& c : cases) {
        SetUp();
        Apply(c.line);
        EXPECT_EQ(config.COMInputSignal, c.signal) << c.line;
        EXPECT_EQ(config.TimingSource, c.timing) << c.line;
    }
}

TEST_F(SettingsLines, CodeFormerCountsItsFirstThreeCharacters) {
    const struct {
        const char* line;
        uint8_t former;
    } cases[] = {
        {"CodeFormer=Robust", kFormerRobust}, {"CodeFormer=rob", kFormerRobust},
        {"CodeFormer= ROBUSTER ", kFormerRobust}, {"CodeFormer=Standard", kFormerStandard},
        {"CodeFormer=Ro", kFormerStandard}, {"CodeFormer=Fast", kFormerStandard},
        {"codeformer=Robust", kFormerStandard}, {"CodeFormer =Robust", kFormerStandard},
    };
    for (const auto& c : cases) {
        SetUp();
        Apply(c.line);
        EXPECT_EQ(config.CodeFormer, c.former) << c.line;
    }
    // In the table a Standard result cannot be told from an ignored line, as Standard is the
    // default. Starting from Robust shows that "Sta" really sets the value.
    SetUp();
    Apply("CodeFormer=Robust");
    Apply("CodeFormer=Sta");
    EXPECT_EQ(config.CodeFormer, kFormerStandard);
}

// A key text is a name from the table or two numbers, the character code and then the scan code.
// The scan code becomes the high byte: 13 and 28 give 0x0D and 0x1C, so 0x1C0D, and 0 with 144
// gives 0x9000. A text that comes to 0 leaves the key as it was.
TEST_F(SettingsLines, HotKeysTakeKeyTexts) {
    const struct {
        const char* line;
        KeyCode start;
        KeyCode stop;
    } cases[] = {
        {"StartLearningKey=0\t144", 0x9000, 0x8E00},
        {"StartLearningKey=F1", 0x3B00, 0x8E00},
        {"StopLearningKey=F1", 0x9000, 0x3B00},
        {"StopLearningKey=f1", 0x9000, 0x0100},      // no name: "f" separates "" and "1"
        {"StopLearningKey=65", 0x9000, 0x8E00},      // a bare number gives 0: no change
        {"StopLearningKey=nothing", 0x9000, 0x8E00},
        {"StopLearningKey=0 59", 0x9000, 0x3B00},
        {"StopLearningKey=  F1  ", 0x9000, 0x3B00},
        {"StartLearningKey=  13\t28", 0x1C0D, 0x8E00},
        // only the first 15 characters are the key text
        {"StartLearningKey=Abcdefghijklmnopq", 0x1E61, 0x8E00},
        {"StartLearningKey=0\t59           xyz", 0x9000, 0x8E00},  // scan part "59 "
    };
    for (const auto& c : cases) {
        SetUp();
        config.StartLearningKey = 0x9000;
        Apply(c.line);
        EXPECT_EQ(config.StartLearningKey, c.start) << c.line;
        EXPECT_EQ(config.StopLearningKey, c.stop) << c.line;
    }
}

// The cut comes before the blanks are trimmed. With 99 blanks the 7 is character 100 and still
// counts; with 100 blanks the 9 is character 101, so the value is empty and the 7 stays. In the
// last line the 5 is character 100, and the x that would spoil the number is cut off.
TEST_F(SettingsLines, ValueIsCutAtOneHundredCharacters) {
    Apply("COMIRQ=" + std::string(99, ' ') + "7");
    EXPECT_EQ(config.COMIRQ, 7);
    Apply("COMIRQ=" + std::string(100, ' ') + "9");
    EXPECT_EQ(config.COMIRQ, 7);
    Apply("COMIRQ=" + std::string(99, '0') + "5" + "x");
    EXPECT_EQ(config.COMIRQ, 5);
}

// A NUL is a character of the value: it spoils the value where it falls
// among the characters that count, and nowhere else.
TEST_F(SettingsLines, ANulInsideAValueIsPartOfIt) {
    using namespace std::string_literals;
    // The lines are std::string built from s literals, which keep their full length; a plain char
    // pointer would lose everything from the NUL on.
    const struct {
        std::string line;
        int16_t COMIRQ;
        KeyCode start;
        uint8_t signal;
    } cases[] = {
        {"COMIRQ=3\0x"s, 4, 0x9000, kPinDsr},
        {"COMIRQ=3 \0"s, 4, 0x9000, kPinDsr},
        {"COMIRQ=\0"s, 4, 0x9000, kPinDsr},
        {"COMIRQ=3"s + std::string(99, ' ') + "\0"s, 3, 0x9000, kPinDsr},  // past the 100 characters
        {"StartLearningKey=F1\0zzz"s, 4, 0x9000, kPinDsr},
        {"StartLearningKey=Abcdefghijklmno\0"s, 4, 0x1E61, kPinDsr},  // past the 15 characters
        {"COMInputSignal=CTS\0"s, 4, 0x9000, kPinCts},                 // past the three that count
        {"COMInputSignal=CT\0S"s, 4, 0x9000, kPinDsr},
    };
    for (const auto& c : cases) {
        SetUp();
        Apply(c.line);
        EXPECT_EQ(config.COMIRQ, c.COMIRQ) << c.line.size();
        EXPECT_EQ(config.StartLearningKey, c.start) << c.line.size();
        EXPECT_EQ(config.COMInputSignal, c.signal) << c.line.size();
    }
}

// A refused line does not put the default back: after 5, "bad" leaves 5 and not 4.
TEST_F(SettingsLines, LaterValidLinesOverrideEarlierOnes) {
    Apply("COMIRQ=5");
    Apply("COMIRQ=bad");
    EXPECT_EQ(config.COMIRQ, 5);
    Apply("COMIRQ=6");
    EXPECT_EQ(config.COMIRQ, 6);
}

}  // namespace
