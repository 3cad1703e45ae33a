#include "config/key_names.h"
#include "tests/support/key_name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using test::MakeKeyNames;

std::string ToText(const KeyNameTable& table, KeyCode code) {
    char text[kKeyTextMax + 1];
    KeyCodeToText(table, code, text);
    return text;
}

TEST(KeyText, NumericFormWithoutAName) {
    KeyNameTable empty{};
    EXPECT_EQ(ToText(empty, 0x9000), "0\t144");
    EXPECT_EQ(ToText(empty, 0x1C0D), "13\t28");
    EXPECT_EQ(ToText(empty, 0xE00D), "13\t224");
    EXPECT_EQ(ToText(empty, 0xFFFF), "255\t255");
    EXPECT_EQ(ToText(empty, 0x0001), "1\t0");
}

TEST(KeyText, FirstEntryWithTheCodeGivesTheName) {
    KeyNameTable table = MakeKeyNames({{"Enter", 0x1C0D}, {"Return", 0x1C0D}, {"Abcdefghijklmno", 0x1E61}});
    EXPECT_EQ(ToText(table, 0x1C0D), "Enter");
    EXPECT_EQ(ToText(table, 0x1E61), "Abcdefghijklmno");
    EXPECT_EQ(ToText(table, 0x9000), "0\t144");
}

TEST(KeyText, EntriesBeyondTheCountAreNotUsed) {
    KeyNameTable table = MakeKeyNames({{"Enter", 0x1C0D}, {"Esc", 0x011B}});
    table.count = 1;
    EXPECT_EQ(ToText(table, 0x011B), "27\t1");
    EXPECT_EQ(KeyTextToCode(table, "Esc"), 0);
}

TEST(KeyText, TextToCode) {
    KeyNameTable table = MakeKeyNames({{"Enter", 0x1C0D}, {"Enter", 0x1111}, {"A", 0x1E41}});
    const struct {
        const char* text;
        KeyCode code;
    } cases[] = {
        {"Enter", 0x1C0D},     // first of two entries with the name
        {"enter", 0},          // names are compared case-sensitively
        {"Enter ", 0},         // and with the same length
        {"A", 0x1E41},
        {"0\t144", 0x9000},
        {"0 144", 0x9000},     // any separator
        {"0,144", 0x9000},
        {"13\t28", 0x1C0D},
        {" 13\t28", 0x1C0D},   // the character part passes blanks
        {"65", 0},             // a bare number is no key text
        {"$41", 0},
        {"97\t30x", 0x0061},   // invalid scan part counts 0
        {"97\t3000", 0x2C61},  // only three scan digits, shifted in 16 bits
        {"x30", 0x1E00},       // invalid character part counts 0
        {"x\t30", 0},          // the scan part after the "x" is "\t30"
        {"$e0\t$48", 0x48E0},
        {"-1\t0", 0xFFFF},
        {"", 0},
        {"xyz", 0},
        {"13\t", 0x000D},
        {"13", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyTextToCode(table, c.text), c.code) << '"' << c.text << '"';
}

TEST(KeyText, EveryCodeSurvivesTheRoundTrip) {
    KeyNameTable empty{};
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        std::string text = ToText(empty, static_cast<KeyCode>(code));
        ASSERT_EQ(KeyTextToCode(empty, text.c_str()), code) << text;
    }
}

}  // namespace
