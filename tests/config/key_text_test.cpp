#include "config/key_names.h"
#include "tests/support/key_name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// Names stored by what they share with the previous one: a name that is the
// start of the previous one, one that the next one goes on from, the same
// name twice, an empty name, the longest names sharing all but their last
// character, and texts that stop inside or run past a shared start.
TEST(KeyText, NamesSharingTheirStartAreToldApart) {
    KeyNameTable table = MakeKeyNames({{"GreyEnter", 0x1C01},
                                       {"Grey", 0x1C02},
                                       {"Grey+", 0x1C03},
                                       {"Grey+", 0x1C04},
                                       {"", 0x1C05},
                                       {"Abcdefghijklmno", 0x1C06},
                                       {"Abcdefghijklmnp", 0x1C07},
                                       {"Abcdefghijklmn", 0x1C08},
                                       {"Gray", 0x1C09},
                                       {"x", 0x1C0A}});
    const struct {
        const char* text;
        KeyCode code;
    } names[] = {
        {"GreyEnter", 0x1C01}, {"Grey", 0x1C02},     {"Grey+", 0x1C03},         {"", 0x1C05},
        {"Abcdefghijklmno", 0x1C06}, {"Abcdefghijklmnp", 0x1C07}, {"Abcdefghijklmn", 0x1C08},
        {"Gray", 0x1C09}, {"x", 0x1C0A},
        // none of the names
        {"Gre", 0}, {"GreyEnte", 0}, {"GreyEnterX", 0}, {"Grey-", 0}, {"Grex", 0}, {"Abcdefghijklmnq", 0},
        {"Abcdefghijklmnop", 0}, {"Abcdefghijklm", 0}, {"Gra", 0}, {"xx", 0},
    };
    for (const auto& n : names) EXPECT_EQ(KeyTextToCode(table, n.text), n.code) << '"' << n.text << '"';
    // Every code gives its entry's name, the second "Grey+" included.
    for (const auto& n : names) {
        if (n.code != 0) {
            EXPECT_EQ(ToText(table, n.code), n.text);
        }
    }
    EXPECT_EQ(ToText(table, 0x1C04), "Grey+");
    EXPECT_EQ(ToText(table, 0x1C0B), "11\t28");
}

// The entries come in blocks of 16, each coded on its own and passed over
// when none of its names is like the text. Around the borders: a name that
// goes on from the last one of the block before, the same name in two
// blocks, names found only in a later block, a name holding a TAB, which
// then counts before the numeric form, and a count that ends a block early.
TEST(KeyText, NamesAreFoundAcrossTheBlocks) {
    std::vector<std::pair<std::string, KeyCode>> entries;
    auto add = [&](const std::string& name) {
        entries.emplace_back(name, static_cast<KeyCode>(0x3000 + entries.size()));
    };
    for (char c = 'a'; c <= 'p'; ++c) add(std::string("Grey") + c);  // 0 to 15
    add("Greypq");                                                  // 16
    add("Greyp");                                                   // 17, as 15
    for (char c = 'a'; c <= 'n'; ++c) add(std::string("Pad") + c);  // 18 to 31
    add("Padb");                                                    // 32, as 19
    add("Z");
    add("13\t28");
    add("");
    KeyNameTable table = MakeKeyNames(entries);
    for (const auto& e : entries) {
        const auto first = std::find_if(entries.begin(), entries.end(), [&](const auto& f) { return f.first == e.first; });
        EXPECT_EQ(KeyTextToCode(table, e.first.c_str()), first->second) << '"' << e.first << '"';
        EXPECT_EQ(ToText(table, e.second), e.first);
    }
    const struct {
        const char* text;
        KeyCode code;
    } others[] = {{"Greypqr", 0}, {"Grey", 0}, {"Pad", 0}, {"Zz", 0}, {"Padb ", 0}, {"13\t2", 0x020D}, {"13 28", 0x1C0D}};
    for (const auto& o : others) EXPECT_EQ(KeyTextToCode(table, o.text), o.code) << '"' << o.text << '"';
    table.count = 17;
    EXPECT_EQ(KeyTextToCode(table, "Greypq"), 0x3010);
    EXPECT_EQ(KeyTextToCode(table, "Greyp"), 0x300F);
    EXPECT_EQ(KeyTextToCode(table, "Pada"), 0);
    EXPECT_EQ(KeyTextToCode(table, "13\t28"), 0x1C0D);
}

TEST(KeyText, EveryCodeSurvivesTheRoundTrip) {
    KeyNameTable empty{};
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        std::string text = ToText(empty, static_cast<KeyCode>(code));
        ASSERT_EQ(KeyTextToCode(empty, text.c_str()), code) << text;
    }
}

}  // namespace
