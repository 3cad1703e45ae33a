// The key-name file: its entries read from files of the simulated DOS, and
// the program's start with a missing, broken or hostile key file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "config/key_names.h"
#include "sim/temp_dir.h"
#include "tests/support/key_name_table.h"
#include "tests/support/kovrin_sim.h"
#include "tests/support/line_ends.h"

namespace {

using test::RowsAfterBanner;

struct Entry {
    std::string name;
    // The second number of a line is the high byte and the first the low byte: "13 28" gives
    // 0x1C0D, as 28 is 0x1C and 13 is 0x0D.
    KeyCode code;
    bool operator==(const Entry& other) const { return name == other.name && code == other.code; }
};

// Lets failed comparisons print entries readably. The switch to hex stays set on a stream, so
// std::dec has to restore it for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << '{' << '"' << e.name << "\", 0x" << std::hex << e.code << std::dec << '}';
}

class KeyFile : public ::testing::Test {
protected:
    // Must stay declared before pc: members are built in order of declaration, and pc takes its
    // path from this directory. Destruction runs the other way, so the directory outlives the
    // simulated PC.
    sim::TempDir dir;
    sim::SimPc pc{dir.path()};

    // Runs the parser alone on a file with these contents, then replaces entries with the decoded
    // table in file order. That happens after InvalidNumber too, so a caller has to check the
    // result before relying on entries. A bad number is reported through the result only; dosError
    // must stay kDosOk.
    KeyFileResult Read(const std::string& contents, std::vector<Entry>& entries) {
        pc.WriteFile("C:\\K.KEY", contents);
        TextFile file{};
        EXPECT_EQ(OpenTextFile(file, "C:\\K.KEY"), kDosOk);
        // A test may call Read many times, so each call starts from an empty table.
        table = KeyNameTable{};
        char token[kTextLineMax + 1];
        DosResult dosError = kDosOk;
        KeyFileResult result = ReadKeyNames(file, table, token, sizeof token, dosError);
        AbandonTextFile(file);
        EXPECT_EQ(dosError, kDosOk);
        entries.clear();
        for (const auto& e : test::KeyNameEntries(table)) entries.push_back({e.first, e.second});
        return result;
    }
    // Holds the names of the latest Read, so that a test can go on to search it by name or by
    // code.
    KeyNameTable table{};
};

using Entries = std::vector<Entry>;

TEST_F(KeyFile, EntriesAreReadByTheFormat) {
    const std::string long15 = "ABCDEFGHIJKLMNO";
    // The two numbers are joined by OR, not by addition: "256 1" gives 0x0100 | 0x0100 = 0x0100,
    // and "+1 -1" gives 0xFF01. One separator follows the scan code, then up to 15 characters are
    // taken and trimmed afterwards. With 15 blanks before "xy", the first is the separator, the
    // other 14 and the "x" fill the name, and trimming leaves "x".
    const struct {
        const char* name;
        std::string contents;
        Entries entries;
    } cases[] = {
        {"empty file", "", {}},
        {"header only", "13 28 Enter", {}},
        {"header and blank lines", "header\r\n\r\n  \t\r\n", {}},
        {"blank and tab", "h\r\n13 28\tEnter\r\n", {{"Enter", 0x1C0D}}},
        {"hexadecimal and signs", "h\r\n$0D $1c Enter\r\n+1 -1 x\r\n", {{"Enter", 0x1C0D}, {"x", 0xFF01}}},
        {"CR alone and no line end at the end", "h\r13 28 Enter\r0 59 F1", {{"Enter", 0x1C0D}, {"F1", 0x3B00}}},
        {"numbers on their own lines", "h\r\n 13\r\n\r\n 28 Enter\r\n", {{"Enter", 0x1C0D}}},
        {"name trimmed, inner blanks kept", "h\r\n13 28   Num Enter \t\r\n", {{"Num Enter", 0x1C0D}}},
        {"name cut to 15", "h\r\n1 2 " + long15 + "PQRS\r\n3 4 y\r\n", {{long15, 0x0201}, {"y", 0x0403}}},
        {"blanks inside the 15 trimmed away", "h\r\n1 2" + std::string(15, ' ') + "xy\r\n", {{"x", 0x0201}}},
        {"no name before the line end", "h\r\n13 28\r\n0 59 F1\r\n", {{"", 0x1C0D}, {"F1", 0x3B00}}},
        {"no name at the end of the file", "h\r\n13 28", {{"", 0x1C0D}}},
        {"separator of any kind", "h\r\n13 28\x01" "Enter\r\n", {{"Enter", 0x1C0D}}},
        {"26 ends the file", "h\r\n13 28 Enter\x1A" "0 59 F1\r\n", {{"Enter", 0x1C0D}}},
        {"26 in the header", "h\x1A\r\n13 28 Enter\r\n", {}},
        {"codes kept in 16 bits", "h\r\n256 1 a\r\n65535 0 b\r\n", {{"a", 0x0100}, {"b", 0xFFFF}}},
        {"LF alone ends the name", "h\r\n13 28 a\n0 59 F1\r\n", {{"a", 0x1C0D}, {"F1", 0x3B00}}},
        {"LF alone right after the scan code", "h\n13 28\n0 59 F1\n", {{"", 0x1C0D}, {"F1", 0x3B00}}},
    };
    for (const auto& c : cases) {
        // Runs each case a second time with its line ends passed through LfOnly; the entries must
        // come out the same.
        for (const std::string& contents : {c.contents, test::LfOnly(c.contents)}) {
            Entries entries;
            EXPECT_EQ(Read(contents, entries), KeyFileResult::Ok) << c.name;
            EXPECT_EQ(entries, c.entries) << c.name << (contents == c.contents ? "" : ", LF only");
        }
    }
}

// A file may end before the first number of an entry, but not between its two numbers. Hexadecimal
// digits need the leading $, so "2F8" is refused, and a number too large to hold is an error
// rather than cut down.
TEST_F(KeyFile, InvalidNumbers) {
    const char* cases[] = {
        "h\r\n13,28 Enter\r\n",   // two numbers joined by a comma
        "h\r\nEnter 13 28\r\n",   // a name in the first column
        "h\r\n13 28 a\r\n14\r\n",  // the last entry has no scan code
        "h\r\n13 2F8 x\r\n",
        "h\r\n99999999999 1 x\r\n",
    };
    for (const char* contents : cases) {
        Entries entries;
        EXPECT_EQ(Read(contents, entries), KeyFileResult::InvalidNumber) << contents;
    }
}

TEST_F(KeyFile, AtMost400EntriesAreRead) {
    std::string contents = "header\r\n";
    for (int i = 1; i <= 400; ++i) contents += std::to_string(i) + " 1 k" + std::to_string(i) + "\r\n";
    // Neither line may be reached: the second would turn the result into InvalidNumber if reading
    // went on after entry 400.
    contents += "401 1 k401\r\nnot a number\r\n";
    Entries entries;
    EXPECT_EQ(Read(contents, entries), KeyFileResult::Ok);
    ASSERT_EQ(entries.size(), 400u);
    EXPECT_EQ(entries[399], (Entry{"k400", 0x0100 | 400}));
}

// The longest names in every entry still fit, whether each shares its
// start with the previous one or none does (the most the pool ever holds),
// and every entry is found both ways.
TEST_F(KeyFile, FourHundredNamesOfFullLengthFit) {
    // Both forms give 15 characters, such as "Key-name-1001xx". In the second, the first letter
    // alternates between B and A, so neighbours differ from their first character on.
    const struct {
        const char* name;
        std::string (*make)(int);
    } cases[] = {
        {"sharing their start", [](int i) { return "Key-name-" + std::to_string(1000 + i) + "xx"; }},
        {"sharing nothing", [](int i) { return std::string(1, "AB"[i % 2]) + "ey-name-" + std::to_string(1000 + i) + "xx"; }},
    };
    for (const auto& c : cases) {
        std::string contents = "header\r\n";
        Entries want;
        for (int i = 1; i <= 400; ++i) {
            // Gives each entry a code of its own: 300 becomes scan code 2 and character 44, or
            // 0x022C. The 1 added to the scan code keeps the code from being 0.
            const KeyCode code = static_cast<KeyCode>((1 + i / 256) << 8 | i % 256);
            // The "-cut" lies beyond the 15th character, so it must be dropped without disturbing
            // the next entry.
            contents += std::to_string(i % 256) + " " + std::to_string(1 + i / 256) + " " + c.make(i) + "-cut\r\n";
            want.push_back({c.make(i), code});
        }
        Entries entries;
        ASSERT_EQ(Read(contents, entries), KeyFileResult::Ok) << c.name;
        EXPECT_EQ(entries, want) << c.name;
        char text[kKeyTextMax + 1];
        for (const Entry& e : want) {
            // Guards the test itself: shorter names would no longer fill the table to its limit.
            ASSERT_EQ(e.name.size(), kKeyTextMax) << e;
            EXPECT_EQ(KeyTextToCode(table, e.name.c_str()), e.code) << c.name << ' ' << e;
            KeyCodeToText(table, e.code, text);
            EXPECT_EQ(text, e.name) << c.name;
        }
    }
}

// Each name is stored as what it shares with the previous one and the
// rest: every name must still give its first entry and every code its
// name, wherever the shared parts begin and end. Names over "ab" share
// starts of every length with their neighbours and with the texts looked
// for; new names keep appearing to the end.
TEST_F(KeyFile, NameSearchGivesTheFirstEntryWhereverItIs) {
    // The fixed seed yields the same names on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<std::string> pool;
    for (int i = 0; i < 120; ++i) {
        // Lengths run from 0 to kKeyTextMax, so the empty name can occur as well.
        std::string name(random() % (kKeyTextMax + 1), 'a');
        for (char& c : name) c = "ab"[random() % 2];
        pool.push_back(name);
    }
    std::string contents = "header\r\n";
    Entries want;
    for (int i = 0; i < 390; ++i) {
        // The range drawn from grows with i: entry 0 can only take pool[0], while entry 389 can
        // take any of the 120, as 1 + 389 * 120 / 390 is 120. Early names therefore repeat, which
        // gives the search several entries to choose from.
        const std::string& name = pool[random() % (1 + i * pool.size() / 390)];
        contents += std::to_string(i % 256) + " " + std::to_string(1 + i / 256) + " " + name + "\r\n";
        want.push_back({name, static_cast<KeyCode>((1 + i / 256) << 8 | i % 256)});
    }
    Entries entries;
    ASSERT_EQ(Read(contents, entries), KeyFileResult::Ok);
    ASSERT_EQ(entries, want);
    for (const std::string& name : pool) {
        // The expected code comes from a plain scan in file order. A pool name that was never
        // drawn keeps 0, which is what the search must return for an unknown name.
        KeyCode first = 0;  // every entry's code differs, and none is 0
        for (const Entry& e : entries) {
            if (e.name == name) {
                first = e.code;
                break;
            }
        }
        EXPECT_EQ(KeyTextToCode(table, name.c_str()), first) << '"' << name << '"';
    }
    char text[kKeyTextMax + 1];
    for (const Entry& e : want) {
        KeyCodeToText(table, e.code, text);
        EXPECT_EQ(text, e.name) << e;
    }
}

TEST_F(KeyFile, ShippedFileNamesTheKeysTheProgramShows) {
    Entries entries;
    ASSERT_EQ(Read(test::ShippedKeyNames(), entries), KeyFileResult::Ok);
    EXPECT_GT(entries.size(), 200u);
    // "a" and "A" have different codes, so the name search must tell upper case from lower case.
    const struct {
        const char* name;
        KeyCode code;
    } named[] = {{"Enter", 0x1C0D}, {"Ctrl+Grey+", 0x9000}, {"Ctrl+Grey-", 0x8E00}, {"GreyEnter", 0xE00D},
                 {"F1", 0x3B00},    {"a", 0x1E61},          {"A", 0x1E41},          {"GreyUp", 0x48E0}};
    char text[kKeyTextMax + 1];
    for (const auto& n : named) {
        EXPECT_EQ(KeyTextToCode(table, n.name), n.code) << n.name;
        KeyCodeToText(table, n.code, text);
        EXPECT_STREQ(text, n.name);
    }
    // Every name reads back to a code whose first name is itself.
    for (const Entry& e : entries) {
        EXPECT_FALSE(e.name.empty()) << e;
        EXPECT_LE(e.name.size(), kKeyTextMax) << e;
        // The name search gives 0 for an unknown name, so an entry with that code would look like
        // a missing one.
        EXPECT_NE(e.code, 0) << e;
        KeyCodeToText(table, KeyTextToCode(table, e.name.c_str()), text);
        EXPECT_EQ(text, e.name) << "two entries share a name or a code";
    }
}

// ---- The program's start with the key file ----

TEST(KeyFileAtStart, MissingFileIsReportedAndNothingElseHappens) {
    for (const char* arguments : {"-r", "-c", "", "-?"}) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        std::filesystem::remove(pc.HostPath("C:\\KOVRIN.KEY"));
        // The settings file is removed too, so that the empty directory listing below shows that
        // the start did not write one.
        std::filesystem::remove(pc.HostPath("C:\\KOVRIN.INI"));

        EXPECT_EQ(kovrin.Start(arguments), 0) << arguments;

        EXPECT_EQ(RowsAfterBanner(pc), std::vector<std::string>{"Key file \"C:\\KOVRIN.key\" not found."})
            << arguments;
        EXPECT_EQ(pc.ScreenRow(pc.CursorRow()), "");
        EXPECT_EQ(pc.ListDirectory("C:\\"), std::vector<std::string>{}) << arguments;  // no settings file written
    }
}

TEST(KeyFileAtStart, InvalidNumberIsARuntimeError) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    // The first entry is valid, so the error arises in the middle of loading. The key file must
    // still be closed, and the error number becomes the exit code.
    pc.WriteFile("C:\\KOVRIN.KEY", "names\r\n13 28 Enter\r\n13,28 Enter\r\n");
    std::string settings = pc.ReadFile("C:\\KOVRIN.INI");

    EXPECT_EQ(kovrin.Start("-c"), 106);

    EXPECT_EQ(RowsAfterBanner(pc), std::vector<std::string>{"Runtime error 106 at LoadKeyNames"});
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), settings);
    EXPECT_EQ(pc.OpenFileCount(), 0);
}

TEST(KeyFileAtStart, ReadAndCloseErrorsAreRuntimeErrors) {
    // DOS functions 0x3F (read) and 0x3E (close). A failed close counts as much as a failed read,
    // even though the names have been read by then.
    for (uint8_t function : {uint8_t{0x3F}, uint8_t{0x3E}}) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.FailDosCall(function, 1, 6);  // the first read or close is the key file's
        EXPECT_EQ(kovrin.Start(""), 6) << int{function};
        EXPECT_EQ(RowsAfterBanner(pc), std::vector<std::string>{"Runtime error 6 at LoadKeyNames"});
    }
}

// Hostile key files end in a clean start or a run-time error report, never
// in a crash or a write past a buffer (the sanitizer build checks that).
TEST(KeyFileAtStart, HostileFilesEndCleanly) {
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string digits = "h\r\n" + std::string(65536, '1') + " 1 x\r\n";
    // The part of the name beyond the limit must be skipped up to the line end; only then is "3 4
    // y" read as a second entry, giving a count of 2.
    std::string longName = "h\r\n1 2 " + std::string(65536, 'n') + "\r\n3 4 y\r\n";
    std::string many = "h\r\n";
    for (int i = 0; i < 10000; ++i) many += std::to_string(i % 256) + "\t" + std::to_string(i % 200) + " Key\r\n";
    std::string numbersOnly = "h\r\n";
    // The first two numbers form the code and the rest of the line is the name, cut to 15
    // characters, so 3000 numbers make a single entry.
    for (int i = 0; i < 3000; ++i) numbersOnly += "1 ";
    const struct {
        const char* name;
        std::string contents;
        std::vector<int> exitCodes;
        // Compared only after exit code 0; 0xFFFF means that the number of entries is not fixed,
        // as for the random bytes.
        uint16_t count;
    } cases[] = {
        {"random bytes", noise, {0, 106}, 0xFFFF},
        {"one 64 KB line", std::string(65536, 'x'), {0}, 0},
        {"one 64 KB number", digits, {106}, 0},
        {"one 64 KB name", longName, {0}, 2},
        {"10,000 entries", many, {0}, 400},
        {"numbers only, names of numbers", numbersOnly, {0}, 1},
    };
    for (const auto& c : cases) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.WriteFile("C:\\KOVRIN.KEY", c.contents);
        int code = kovrin.Start("-x");
        EXPECT_NE(std::find(c.exitCodes.begin(), c.exitCodes.end(), code), c.exitCodes.end())
            << c.name << ": " << code;
        EXPECT_EQ(pc.OpenFileCount(), 0) << c.name;
        // The limits on count and name length are checked after an error exit as well, since a
        // partly filled table must keep them too.
        const KeyNameTable& table = kovrin.LastProgram().keyNames;
        EXPECT_LE(table.count, 400) << c.name;
        if (code == 0 && c.count != 0xFFFF) {
            EXPECT_EQ(table.count, c.count) << c.name;
        }
        for (const auto& e : test::KeyNameEntries(table)) ASSERT_LE(e.first.size(), kKeyTextMax) << c.name;
    }
}

}  // namespace
