// The command index: the rebuild from the command files, the append of a
// learned code, and the lookup's reading rules.
#include <string>
#include <vector>

#include "commands/command_index.h"
#include "tests/commands/command_store_fixture.h"

namespace {

const std::string kIndexHeader = "[Code]\t[File]\t;[Description]\r\n";

// Builds a command file with the given number of one-letter steps: 3 gives the delays 0, 1 and 2
// with the keys a, b and c.
std::string CommandFile(const std::string& code, int steps) {
    std::string text = "[Delay]\t[Key]\tCode=" + code + "\r\n";
    for (int i = 0; i < steps; ++i) text += std::to_string(i) + "\t" + static_cast<char>('a' + i) + "\r\n";
    return text;
}

using CommandIndex = test::CommandStore;

// What keeps a file out: a first line without "Code=", a delay that is no number, the hidden
// attribute, another extension, or being a directory. A repeated code does not, so AAA is listed
// for both A.CMD and J.CMD.
TEST_F(CommandIndex, RebuildListsEveryReadableCommandFile) {
    pc.WriteFile("C:\\A.CMD", "[Delay]\t[Key]\tCode=AAA\r\n1\t a \r\n2\t97\t30\r\n\r\n3\tEnter\r\n4\r\n");
    pc.WriteFile("C:\\B.CMD", CommandFile("BBB", 10));
    pc.WriteFile("C:\\C.CMD", CommandFile("CCC", 11));
    pc.WriteFile("C:\\D.CMD", CommandFile("DDD", 9));
    pc.WriteFile("C:\\E.CMD", CommandFile("EEE", 0));
    pc.WriteFile("C:\\F.CMD", "[Delay]\t[Key]\tKode=FFF\r\n1\ta\r\n");              // no "Code="
    pc.WriteFile("C:\\G.CMD", CommandFile("GGG", 2) + "x\tb\r\n");                    // a bad delay
    pc.WriteFile("C:\\H.CMD", CommandFile("HHH", 1));                                  // hidden
    pc.SetFileAttributes("C:\\H.CMD", 0x02);
    pc.WriteFile("C:\\I.CMD", "x=y Code=III \r\n");                                   // the first "=" counts
    pc.WriteFile("C:\\J.CMD", CommandFile("AAA", 1));                                  // AAA again
    pc.SetFileAttributes("C:\\J.CMD", 0x01);                                           // read-only is found
    pc.WriteFile("C:\\K.TXT", CommandFile("KKK", 1));
    pc.MakeDirectory("C:\\SUB.CMD");
    bool built = false;
    Run([&](Program& p) { built = UpdateIndex(p, "", ""); });
    EXPECT_TRUE(built);
    // The description strings the key fields together as they stand in the file, less the blanks
    // around them; the 97, tab, 30 of A.CMD is not turned into a name. The mark of more steps
    // comes with the tenth key, whether or not an eleventh follows, so B.CMD has it and D.CMD with
    // nine has not. The code of I.CMD keeps its blank at the end.
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"),
              kIndexHeader +
                  "AAA\tC:\\A.CMD\t;a97\t30Enter\r\n"
                  "BBB\tC:\\B.CMD\t;abcdefghij ...\r\n"
                  "CCC\tC:\\C.CMD\t;abcdefghij ...\r\n"
                  "DDD\tC:\\D.CMD\t;abcdefghi\r\n"
                  "EEE\tC:\\E.CMD\t;\r\n"
                  "y Code=III \tC:\\I.CMD\t;\r\n"
                  "AAA\tC:\\J.CMD\t;a\r\n");
}

// Ten keys of 30 characters fill the 255 of a description: it is cut so
// that " ..." still ends it.
TEST_F(CommandIndex, AFullDescriptionKeepsItsMarkOfMoreSteps) {
    std::string text = "[Delay]\tCode=LONG\r\n";
    for (int i = 0; i < 10; ++i) text += "1\t" + std::string(30, static_cast<char>('a' + i)) + "\r\n";
    pc.WriteFile("C:\\L.CMD", text);
    Run([&](Program& p) { UpdateIndex(p, "", ""); });
    std::string description;
    for (int i = 0; i < 10; ++i) description += std::string(30, static_cast<char>('a' + i));
    // 251 characters and the four of " ..." make 255. Eight keys fill 240, so the cut falls after
    // the eleventh letter of the ninth key. The key text goes in at its full 30 characters, not
    // cut at 15 as in the loader's key lookup.
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndexHeader + "LONG\tC:\\L.CMD\t;" + description.substr(0, 251) + " ...\r\n");
}

TEST_F(CommandIndex, RebuildUsesTheCommandDirectory) {
    commandDir = "C:\\REMOTE\\";
    pc.MakeDirectory("C:\\REMOTE");
    pc.WriteFile("C:\\REMOTE\\ONE.CMD", CommandFile("1", 1));
    pc.WriteFile("C:\\TWO.CMD", CommandFile("2", 1));
    Run([&](Program& p) { EXPECT_TRUE(UpdateIndex(p, "", "")); });
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndexHeader + "1\tC:\\REMOTE\\ONE.CMD\t;a\r\n");
}

TEST_F(CommandIndex, RebuildThatCannotCreateTheIndexLeavesItAsItWas) {
    pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader + "OLD\tC:\\OLD.CMD\t;\r\n");
    pc.SetFileAttributes("C:\\KOVRIN.LST", 0x01);
    pc.WriteFile("C:\\A.CMD", CommandFile("AAA", 1));
    Run([&](Program& p) { EXPECT_FALSE(UpdateIndex(p, "", "")); });
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndexHeader + "OLD\tC:\\OLD.CMD\t;\r\n");
}

TEST_F(CommandIndex, ReadErrorInTheRebuildEndsTheProgram) {
    pc.WriteFile("C:\\A.CMD", CommandFile("AAA", 1));
    int exitCode = Run([&](Program& p) {
        // The failed read must not return to the caller: the program ends with the error number 30
        // as its exit code and leaves no file open.
        pc.FailDosCall(0x3F, 1, 30);
        UpdateIndex(p, "", "");
        ADD_FAILURE() << "the program went on";
    });
    EXPECT_EQ(exitCode, 30);
    EXPECT_NE(pc.ScreenText().find("Runtime error 30"), std::string::npos) << pc.ScreenText();
    EXPECT_EQ(pc.OpenFileCount(), 0);
}

TEST_F(CommandIndex, EveryStartRebuildsTheIndexAndABadFileDoesNotStopIt) {
    pc.WriteFile("C:\\A.CMD", CommandFile("AAA", 2));
    pc.WriteFile("C:\\B.CMD", "[Delay]\t[Key]\tCode=BBB\r\n1\ta\r\none\tb\r\n");
    pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader + "OLD\tC:\\OLD.CMD\t;\r\n");
    // Goes through a whole start: StartUp rebuilds the index before "-u" is looked at, and the
    // exit code is 0 unless a resident copy refuses to go. B.CMD is left out for its delay "one".
    EXPECT_EQ(kovrin.Start("-u"), 0);
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndexHeader + "AAA\tC:\\A.CMD\t;ab\r\n");
    EXPECT_EQ(pc.ScreenText().find("Runtime error"), std::string::npos) << pc.ScreenText();
}

TEST_F(CommandIndex, AppendNumbersTheLearnedCodesFromOne) {
    pc.WriteFile("C:\\A.CMD", CommandFile("AAA", 1));
    program->IndexAppendCount = 5;  // a rebuild starts the count again
    Run([&](Program& p) {
        EXPECT_TRUE(UpdateIndex(p, "", ""));
        // Two empty texts ask for a rebuild; a path and a code ask for one appended line.
        EXPECT_TRUE(UpdateIndex(p, "C:\\123.CMD", "C0DE"));
        EXPECT_TRUE(UpdateIndex(p, "C:\\9.CMD", "F00D"));
    });
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"),
              kIndexHeader + "AAA\tC:\\A.CMD\t;a\r\nC0DE\tC:\\123.CMD\t;<action>1\r\nF00D\tC:\\9.CMD\t;<action>2\r\n");
}

TEST_F(CommandIndex, AppendNeedsAnIndexAndReportsAFailedWrite) {
    Run([&](Program& p) {
        // An append does not create a missing index; it fails until a rebuild has made one.
        EXPECT_FALSE(UpdateIndex(p, "C:\\1.CMD", "C0DE")) << "no index";
        EXPECT_FALSE(pc.FileExists("C:\\KOVRIN.LST"));
        EXPECT_TRUE(UpdateIndex(p, "", ""));
        pc.SetDiskFree(0);
        EXPECT_FALSE(UpdateIndex(p, "C:\\2.CMD", "C0DE")) << "full disk";
        pc.SetDiskFree(-1);
        pc.FailDosCall(0x42, 1, 6);
        EXPECT_FALSE(UpdateIndex(p, "C:\\3.CMD", "C0DE")) << "seek fails";
        EXPECT_TRUE(UpdateIndex(p, "C:\\4.CMD", "C0DE"));
    });
    // A line that was not written takes no number.
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndexHeader + "C0DE\tC:\\4.CMD\t;<action>1\r\n");
}

// One index body, the code to look up, and the path expected; an empty path stands for
// IndexLookup::Absent.
struct LookupCase {
    const char* name;
    std::string lines;  // after the header
    const char* code;
    std::string path;
};

// A line is split at its first tab, and at its first blank only when it has no tab: "AB C" before
// a tab is one code, but "AB C:\X.CMD" gives the code AB. Codes must match exactly, blanks and
// letter case included. A path ends at a blank, a tab, a semicolon or after 100 characters, here
// the 3 of "C:\" and 97 more.
const LookupCase kLookupCases[] = {
    {"Found", "AB\tC:\\X.CMD\t;a\r\n", "AB", "C:\\X.CMD"},
    {"FirstMatchWins", "AB\tC:\\X.CMD\t;a\r\nAB\tC:\\Y.CMD\t;b\r\n", "AB", "C:\\X.CMD"},
    {"FirstMatchWinsEvenWhenEmpty", "AB\t\t;a\r\nAB\tC:\\Y.CMD\t;b\r\n", "AB", ""},
    {"LaterLine", "A\tC:\\A.CMD\t;\r\nABC\tC:\\C.CMD\t;\r\nAB\tC:\\B.CMD\t;\r\n", "AB", "C:\\B.CMD"},
    {"TrailingBlankDoesNotMatch", "AB \tC:\\X.CMD\t;\r\n", "AB", ""},
    {"LetterCaseCounts", "ab\tC:\\X.CMD\t;\r\n", "AB", ""},
    {"PrefixDoesNotMatch", "ABC\tC:\\X.CMD\t;\r\n", "AB", ""},
    {"BlankSeparatesWithoutTab", "AB C:\\X.CMD ;a b\r\n", "AB", "C:\\X.CMD"},
    {"TabBeforeBlank", "AB C\tC:\\X.CMD\t;\r\n", "AB C", "C:\\X.CMD"},
    {"LineWithoutSeparatorIsSkipped", "AB\r\nAB\tC:\\X.CMD\r\n", "AB", "C:\\X.CMD"},
    {"LeadingBlanksOfThePath", "AB\t \t C:\\X.CMD\t;\r\n", "AB", "C:\\X.CMD"},
    {"PathEndsAtBlank", "AB\tC:\\X.CMD ;x\r\n", "AB", "C:\\X.CMD"},
    {"PathEndsAtSemicolon", "AB\tC:\\X.CMD;x\r\n", "AB", "C:\\X.CMD"},
    {"PathToTheEndOfTheLine", "AB\tC:\\X.CMD", "AB", "C:\\X.CMD"},
    {"TabInTheDescription", "AB\tC:\\X.CMD\t;97\t30a\r\n", "AB", "C:\\X.CMD"},
    {"PathCutAt100", "AB\tC:\\" + std::string(120, 'P') + "\r\n", "AB", "C:\\" + std::string(97, 'P')},
    {"BlankLinesAndLfOnly", "\r\n\r\n  \nAB\tC:\\X.CMD\r\n", "AB", "C:\\X.CMD"},
    {"LfAloneEndsALine", "AB\tC:\\X.CMD\nCD\tC:\\Y.CMD\r\n", "CD", "C:\\Y.CMD"},
    {"EndOfFileCharacter", "\x1a" "AB\tC:\\X.CMD\r\n", "AB", ""},
    {"NotInTheIndex", "AB\tC:\\X.CMD\t;\r\n", "CD", ""},
    {"EmptyIndex", "", "AB", ""},
};

class LookupCode : public test::CommandStore, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupCode, FollowsTheReadingRules) {
    const LookupCase& c = GetParam();
    pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader + c.lines);
    // Filled beforehand, so that an absent code passes only if the call empties the path.
    char path[kFileNameMax + 1] = "garbage";
    IndexLookup found = IndexLookup::Failed;
    Run([&](Program& p) { found = FindCommandFile(p, c.code, path); });
    EXPECT_EQ(std::string(path), c.path);
    EXPECT_EQ(found, c.path.empty() ? IndexLookup::Absent : IndexLookup::Found);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupCode, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(CommandIndex, HeaderLineIsNeverAnEntry) {
    // Both lines match AB; the first stands in the header's place and must be passed over.
    pc.WriteFile("C:\\KOVRIN.LST", "AB\tC:\\X.CMD\t;\r\nAB\tC:\\Y.CMD\t;\r\n");
    char path[kFileNameMax + 1];
    Run([&](Program& p) { FindCommandFile(p, "AB", path); });
    EXPECT_EQ(std::string(path), "C:\\Y.CMD");
}

// Without an index no code is known; an index DOS fails to open or read
// may know it, and the lookup says so.
TEST_F(CommandIndex, LookupWithoutIndexOrWithADosErrorFindsNothing) {
    char path[kFileNameMax + 1] = "garbage";
    Run([&](Program& p) {
        EXPECT_EQ(FindCommandFile(p, "AB", path), IndexLookup::Absent);
        EXPECT_EQ(std::string(path), "");
        pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader + "AB\tC:\\X.CMD\t;\r\n");
        // Function 3Dh opens a file and 3Fh reads from it. With either failing, the answer is
        // Failed, unlike the Absent of a missing index, and the path is emptied.
        for (uint8_t function : {0x3D, 0x3F}) {
            pc.FailDosCall(function, 1, 5);
            EXPECT_EQ(FindCommandFile(p, "AB", path), IndexLookup::Failed) << int(function);
            EXPECT_EQ(std::string(path), "");
        }
    });
}

// The code is compared as the index is read, so a code field may be split
// by a refill of the reader's buffer at any place, in the line that matches
// and in one that differs only after the split.
TEST_F(CommandIndex, CodeSplitByABufferRefill) {
    // The header is 30 bytes and the filler line filler + 4, so the first code starts at 34 +
    // filler and the second, a 24-byte line later, at 58 + filler. With 512-byte blocks a boundary
    // falls inside the second code for fillers 447 to 453 and inside the first for 471 to 477. The
    // two codes differ in their last digit only.
    for (size_t filler = 440; filler <= 480; ++filler) {
        const std::string lines = "F\t" + std::string(filler, 'x') + "\r\n20DF0102\tC:\\NEAR.CMD\t;\r\n" +
                                  "20DF0101\tC:\\HIT.CMD\t;\r\n";
        pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader + lines);
        char path[kFileNameMax + 1];
        Run([&](Program& p) { FindCommandFile(p, "20DF0101", path); });
        EXPECT_EQ(std::string(path), "C:\\HIT.CMD") << filler;
    }
}

TEST_F(CommandIndex, LookupReadsTheIndexInBlocks) {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "CODE" + std::to_string(i) + "\tC:\\" + std::to_string(i) + ".CMD\t;abc\r\n";
    std::string index = kIndexHeader + lines;
    pc.WriteFile("C:\\KOVRIN.LST", index);
    char path[kFileNameMax + 1];
    uint64_t readsBefore = 0, reads = 0;
    Run([&](Program& p) {
        readsBefore = pc.DosCallCount(0x3F);
        FindCommandFile(p, "CODE999", path);
        reads = pc.DosCallCount(0x3F) - readsBefore;
    });
    EXPECT_EQ(std::string(path), "C:\\999.CMD");
    // CODE999 is the last entry, so the whole index of 24810 bytes has to be read: 48 + 2 = 50
    // reads are allowed, where a read for each line would take 1000.
    EXPECT_LE(reads, index.size() / 512 + 2);
}

}  // namespace
