// The one text-file reader and writer, on files of the simulated DOS: where
// lines end, where the file ends, the 255-character cut, and the buffer's
// refills falling inside a line end.
#include "config/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_pc.h"
#include "sim/temp_dir.h"
#include "tests/support/line_ends.h"

namespace {

class TextFileTest : public ::testing::Test {
protected:
    // Declared before pc, which is built from its path; members are destroyed in reverse order, so
    // the directory outlives the machine using it.
    sim::TempDir dir;
    sim::SimPc pc{dir.path()};
    TextFile file{};

    // Writes the contents to a file, reads it back line by line until gotLine stays false, and
    // closes it. The count of open files afterwards shows that the handle was given back, so a
    // test may call this many times with the same TextFile.
    std::vector<std::string> ReadLines(const std::string& contents, uint16_t capacity = kTextLineMax + 1) {
        pc.WriteFile("C:\\T.TXT", contents);
        EXPECT_EQ(OpenTextFile(file, "C:\\T.TXT"), kDosOk);
        std::vector<std::string> lines;
        // One byte more than the reader is told about. It holds 'G' and is checked after every
        // read, so a write past the capacity is noticed.
        std::vector<char> line(capacity + 1, 'G');
        for (;;) {
            bool gotLine = false;
            EXPECT_EQ(ReadTextLine(file, line.data(), capacity, gotLine), kDosOk);
            EXPECT_EQ(line[capacity], 'G');  // nothing past the capacity
            if (!gotLine) break;
            // Taken as a C string, so a line holding a zero byte is kept here only up to that
            // byte.
            lines.push_back(line.data());
            // Ends the loop if the reader never reports the end of the file.
            if (lines.size() > 10000) break;
        }
        EXPECT_EQ(CloseTextFile(file), kDosOk);
        EXPECT_EQ(pc.OpenFileCount(), 0);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, LineEndsAndFileEnd) {
    const std::string x255(255, 'x');
    // Character 26 (\x1A) ends the file wherever it stands, even between CR and LF. Some literals
    // are split after \x1A because a following letter such as c would be read as another hex
    // digit. The zero-byte case gives its length, 5, since the string would otherwise stop at the
    // zero. The 65536-character line is one longer than a 16-bit count can hold, and its tail must
    // still be passed over up to the line end.
    const struct {
        const char* name;
        std::string contents;
        Lines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"no line end at the end", "a\r\nb", {"a", "b"}},
        {"CR alone ends a line", "a\rb\r", {"a", "b"}},
        {"LF alone ends a line", "a\nb\n", {"a", "b"}},
        {"LF after CR LF is an empty line", "a\r\n\nb", {"a", "", "b"}},
        {"LF before CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"line ends mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"empty lines", "\r\n\r\n\r\n", {"", "", ""}},
        {"empty line of a CR alone", "a\r\rb", {"a", "", "b"}},
        {"26 ends the file", "a\r\nb\x1A" "c\r\nd\r\n", {"a", "b"}},
        {"26 first", "\x1A" "a\r\n", {}},
        {"26 after CR, before LF", "a\r\x1A\n", {"a"}},
        {"26 after LF", "a\n\x1A" "b\n", {"a"}},
        {"zero bytes are characters", std::string("a\0b\r\n", 5), {"a"}},
        {"cut at 255, rest not a further line", x255 + "COMIRQ=3\r\nb", {x255, "b"}},
        {"exactly 255", x255 + "\r\n", {x255}},
        {"64 KB line", std::string(65536, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadLines(c.contents), c.lines) << c.name;
        // The converted text is held to the same expected lines, so both forms of line end must
        // read alike.
        EXPECT_EQ(ReadLines(test::LfOnly(c.contents)), c.lines) << c.name << ", LF only";
    }
}

// The reader refills its buffer every 512 bytes; a line end split by a
// refill is still one line end.
TEST_F(TextFileTest, LineEndAcrossABufferRefill) {
    // These lengths move the line end across byte 512. With 511 characters the CR is the last byte
    // of the first buffer and the LF the first of the next; taking that LF for a line end of its
    // own would add an empty line before "b".
    for (size_t before = 505; before <= 515; ++before) {
        std::string first(before, 'a');
        std::string contents = first + "\r\n" + "b\r\n";
        // The capacity of 1024 would hold the whole first line, yet 255 characters come back: the
        // cut does not depend on the caller's buffer.
        EXPECT_EQ(ReadLines(contents, 1024), (Lines{first.substr(0, 255), "b"})) << before;
        EXPECT_EQ(ReadLines(test::LfOnly(contents), 1024), (Lines{first.substr(0, 255), "b"})) << before;
    }
    // The 400 lines make 70 + 720 + 2700 = 3490 bytes, so six refills fall at various places in
    // the lines.
    std::string blocks;
    for (int i = 0; i < 400; ++i) blocks += "line" + std::to_string(i) + "\r\n";
    Lines lines = ReadLines(blocks);
    ASSERT_EQ(lines.size(), 400u);
    EXPECT_EQ(lines[399], "line399");
}

// The other line ends split by a refill, or ending the buffered bytes, and a
// line whose cut at 255 falls after the refill.
TEST_F(TextFileTest, LoneLineEndsAndCutsAcrossABufferRefill) {
    const struct {
        const char* name;
        std::string end;
        Lines after;
    } ends[] = {
        {"CR alone", "\r", {"b"}},
        {"LF then CR", "\n\r", {"", "b"}},
        {"26", "\x1A", {}},
    };
    for (const auto& e : ends) {
        // With 511 characters before it, a single end character is the last byte buffered, so the
        // reader has to refill before it can tell what follows a CR. The pair LF, CR is split at
        // the same length and must still count as two line ends.
        for (size_t before = 509; before <= 513; ++before) {
            const std::string first(before, 'a');
            Lines expected{first.substr(0, 255)};
            expected.insert(expected.end(), e.after.begin(), e.after.end());
            EXPECT_EQ(ReadLines(first + e.end + "b\r\n"), expected) << e.name << " after " << before;
        }
    }
    // The first line takes 402 bytes, so the second starts at offset 402 and reaches its
    // 255-character cut at offset 657, beyond the refill at 512.
    const std::string c300(300, 'c');
    EXPECT_EQ(ReadLines(std::string(400, 'x') + "\r\n" + c300 + "\r\nb"),
              (Lines{std::string(255, 'x'), c300.substr(0, 255), "b"}));
}

// A capacity of 4 leaves room for three characters and the ending zero. The "def" that does not
// fit is dropped, and the next read starts at "gh".
TEST_F(TextFileTest, SmallCapacityKeepsWhatFitsAndPassesTheRestOver) {
    EXPECT_EQ(ReadLines("abcdef\r\ngh\r\n", 4), (Lines{"abc", "gh"}));
}

// Matching a text against the start of a line: how many characters agree,
// and what the line holds after them.
TEST_F(TextFileTest, MatchingStopsAtTheFirstDifferenceAndAtTheLineEnd) {
    const std::string x300(300, 'x');
    // Matched characters are used up and the first that differs is not, so count plus rest makes
    // up the line. With 300 equal characters, 255 are matched and 45 are left to read. A line end
    // never matches, not even a LF in the text itself, and it stays to be read as the end of an
    // empty rest.
    const struct {
        const char* name;
        std::string contents;
        std::string text;
        uint16_t count;
        std::string rest;
    } cases[] = {
        {"the whole text", "20DF12\tx\r\n", "20DF12", 6, "\tx"},
        {"the first difference stays", "20DF13\tx\r\n", "20DF12", 5, "3\tx"},
        {"letter case differs", "abc\r\n", "aBc", 1, "bc"},
        {"the line ends first", "20D\r\nF1\r\n", "20DF1", 3, ""},
        {"a LF ends the line", "2\n3\r\n", "2\n3", 1, ""},
        {"26 ends the file", "20\x1A" "DF\r\n", "20DF", 2, ""},
        {"no text", "abc\r\n", "", 0, "abc"},
        {"a zero byte is no end of the text", std::string("a\0b\r\n", 5), "a", 1, std::string("\0b", 2)},
        {"at most 255", x300 + "\r\n", x300, 255, std::string(45, 'x')},
        {"empty file", "", "ab", 0, ""},
    };
    for (const auto& c : cases) {
        pc.WriteFile("C:\\T.TXT", c.contents);
        ASSERT_EQ(OpenTextFile(file, "C:\\T.TXT"), kDosOk);
        // Starts at a value no row expects, so the rows with a count of 0 show that the count is
        // written even when nothing matches.
        uint16_t count = 0xFFFF;
        EXPECT_EQ(ReadTextMatching(file, c.text.c_str(), count), kDosOk) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        char rest[kTextLineMax + 1];
        bool gotLine = false;
        EXPECT_EQ(ReadTextLine(file, rest, sizeof rest, gotLine), kDosOk) << c.name;
        EXPECT_EQ(std::string(rest, c.rest.size()), c.rest) << c.name;  // zero bytes included
        // Holds for the empty file too: the reader ends the buffer with a zero even when there is
        // no line to give.
        EXPECT_EQ(rest[c.rest.size()], 0) << c.name;
        AbandonTextFile(file);
    }
}

// The text may agree across a refill of the buffer; the character that
// differs is still the next one read.
TEST_F(TextFileTest, MatchingAcrossABufferRefill) {
    // The second line starts at offset before + 2. With 504 characters its six matching characters
    // fill offsets 506 to 511, and the differing 3 is the first byte after the refill; other
    // lengths put the refill inside the match or ahead of it.
    for (size_t before = 502; before <= 512; ++before) {
        pc.WriteFile("C:\\T.TXT", std::string(before, 'a') + "\r\n20DF1234\tX\r\n");
        ASSERT_EQ(OpenTextFile(file, "C:\\T.TXT"), kDosOk);
        ASSERT_EQ(SkipTextLine(file), kDosOk);
        uint16_t count = 0;
        ASSERT_EQ(ReadTextMatching(file, "20DF1299", count), kDosOk);
        EXPECT_EQ(count, 6) << before;
        char rest[16];
        bool gotLine = false;
        ASSERT_EQ(ReadTextLine(file, rest, sizeof rest, gotLine), kDosOk);
        EXPECT_STREQ(rest, "34\tX") << before;
        AbandonTextFile(file);
    }
}

TEST_F(TextFileTest, TokensAndBlanks) {
    pc.WriteFile("C:\\T.TXT", std::string(" \t\r\n 12\t$1F,x\r\n") + std::string(300, '7') + " end\x1A tail");
    ASSERT_EQ(OpenTextFile(file, "C:\\T.TXT"), kDosOk);
    // Room for seven characters and the ending zero, so the run of 300 sevens has to be cut.
    char token[8];
    bool remains = false;
    ASSERT_EQ(TextRemains(file, remains), kDosOk);
    EXPECT_TRUE(remains);
    ASSERT_EQ(ReadTextToken(file, token, sizeof token), kDosOk);
    EXPECT_STREQ(token, "12");
    int16_t c = 0;
    ASSERT_EQ(PeekTextChar(file, c), kDosOk);
    EXPECT_EQ(c, '\t');  // the character that ended the token stays
    ASSERT_EQ(SkipTextBlanks(file), kDosOk);
    ASSERT_EQ(ReadTextToken(file, token, sizeof token), kDosOk);
    // Neither the dollar sign nor the comma ends a token; splitting at commas is left to the
    // caller.
    EXPECT_STREQ(token, "$1F,x");
    ASSERT_EQ(SkipTextBlanks(file), kDosOk);
    ASSERT_EQ(ReadTextToken(file, token, sizeof token), kDosOk);
    EXPECT_STREQ(token, "7777777");  // cut; the rest of the token passed over
    ASSERT_EQ(SkipTextBlanks(file), kDosOk);
    ASSERT_EQ(ReadTextToken(file, token, sizeof token), kDosOk);
    EXPECT_STREQ(token, "end");
    ASSERT_EQ(TextRemains(file, remains), kDosOk);
    EXPECT_FALSE(remains);  // 26 ended the file
    // Reading at the end of the file is no error: the result is kDosOk and the character is
    // kEndOfText.
    ASSERT_EQ(ReadTextChar(file, c), kDosOk);
    EXPECT_EQ(c, kEndOfText);
    EXPECT_EQ(CloseTextFile(file), kDosOk);
}

TEST_F(TextFileTest, WrittenLinesEndInCrLfAndSurviveBufferFlushes) {
    ASSERT_EQ(CreateTextFile(file, "C:\\OUT.TXT"), kDosOk);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        // The changing number of dots varies the line length, so the 512-byte flushes fall at
        // different places in a line. The whole file is 1678 bytes, enough for three full buffers
        // and a remainder that is written by the close.
        std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 17), '.');
        ASSERT_EQ(WriteTextLine(file, line.c_str()), kDosOk);
        expected += line + "\r\n";
    }
    // Adds no line end, so the file ends right after "end".
    ASSERT_EQ(WriteTextPart(file, "end"), kDosOk);
    expected += "end";
    ASSERT_EQ(CloseTextFile(file), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\OUT.TXT"), expected);
    EXPECT_EQ(CloseTextFile(file), kDosOk);  // closing again does nothing
}

TEST_F(TextFileTest, FullDiskIsAWriteFaultAtTheFlush) {
    pc.SetDiskFree(100);
    ASSERT_EQ(CreateTextFile(file, "C:\\OUT.TXT"), kDosOk);
    DosResult result = kDosOk;
    for (int i = 0; i < 60 && result == kDosOk; ++i) result = WriteTextLine(file, "0123456789");
    EXPECT_EQ(result, kDosWriteFault);  // the first flush of 512 bytes
    AbandonTextFile(file);
    EXPECT_EQ(pc.OpenFileCount(), 0);

    pc.SetDiskFree(5);
    ASSERT_EQ(CreateTextFile(file, "C:\\SMALL.TXT"), kDosOk);
    ASSERT_EQ(WriteTextLine(file, "0123456789"), kDosOk);  // only buffered
    // The 12 buffered bytes meet the 5 free ones only here, so a caller must check the result of
    // the close as well. The handle is released in spite of the fault.
    EXPECT_EQ(CloseTextFile(file), kDosWriteFault);
    EXPECT_EQ(pc.OpenFileCount(), 0);
}

TEST_F(TextFileTest, ReadErrorIsGivenBack) {
    pc.WriteFile("C:\\T.TXT", "abc\r\n");
    ASSERT_EQ(OpenTextFile(file, "C:\\T.TXT"), kDosOk);
    // 0x3F is the DOS read function. The failure is set up after the open and reaches the caller
    // through the first line read.
    pc.FailDosCall(0x3F, 1, kDosAccessDenied);
    char line[16];
    // Starts as true, so the check below shows that a failed read clears it.
    bool gotLine = true;
    EXPECT_EQ(ReadTextLine(file, line, sizeof line, gotLine), kDosAccessDenied);
    EXPECT_FALSE(gotLine);
    AbandonTextFile(file);
    EXPECT_EQ(OpenTextFile(file, "C:\\NONE.TXT"), kDosFileNotFound);
    EXPECT_FALSE(file.isOpen);
}

}  // namespace
