/*
 * Runs the kovrin-decode program as a child process and checks its standard output, messages and
 * exit status. A test builds input text from lists of microsecond durations; the fixture writes it
 * to input.txt in a fresh directory, starts the tool through the shell and reads back what it
 * printed. In these tests status 0 goes with a full decode, 1 with a code that differs from the
 * logged one, and 2 with refused input or options. The input comes as mode2 text, bare numbers,
 * service log entries or lircd remote definitions. Without KOVRIN_DECODE_PATH a single skipped
 * test takes their place.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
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
    // The exit code, or -1 when the command did not exit normally, for example when a signal ended
    // it.
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output file looks the same
// as an empty one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own directory. Every run overwrites out and err there, which is why their
// contents are copied into a ToolRun before the next run starts.
class KovrinDecode : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kovrin-decode-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    ToolRun Decode(const std::string& input, const std::string& arguments = "") {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(dir_ + "/input.txt", std::ios::binary) << input;
        return DecodeInput(arguments);
    }
    // Decodes what input.txt holds.
    ToolRun DecodeInput(const std::string& arguments = "") {
        const std::string in = dir_ + "/input.txt";
        // The arguments go in unquoted so that the shell splits them into separate options. The
        // input path comes last, so a trailing --lircd stands directly before it.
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
            // Even positions are light. A burst with an odd count ends on a pulse and the
            // separating space follows it; an even count, like the run of 20 used further down,
            // puts two spaces in a row.
            text += (i % 2 == 0 ? "pulse " : "space ") + std::to_string(burst.first[i]) + "\n";
        }
        text += "space " + std::to_string(burst.second) + "\n";
    }
    return text;
}

// One line per burst of TwoButtons with the default former. Bursts 2 and 7 are the first repeats
// after a frame and print "-"; the later repeats print the code of the frame they follow.
const char kPresses[] = "20DF10EF\n-\n20DF10EF\n20DF10EF\n20DF10EF\n20DF10EF\n-\n20DF10EF\n20DF40BF\n";

// Nine bursts in three presses: a frame with four repeats, the same frame with two, and a frame of
// another button. The spaces of 500000 separate the presses.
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
    // An unknown former is refused before any code is printed, although the input itself is valid.
    const ToolRun wrong = Decode(Mode2(TwoButtons()), "--former fast");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
}

TEST_F(KovrinDecode, NumberLinesAlternateFromAPulse) {
    std::string text;
    for (const auto& burst : TwoButtons()) {
        // A line holds a burst's durations and then the space after it. No word tells pulse from
        // space, so the tool has to take the levels from the positions alone.
        for (uint32_t d : burst.first) text += std::to_string(d) + " ";
        text += std::to_string(burst.second) + "\n";
    }
    const ToolRun run = Decode(text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kPresses);
}

// Counts newlines, so an unfinished last line would not count. The tool ends the line of each
// burst with one, which makes this the number of bursts.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(KovrinDecode, CutsBurstsAsTheCapture) {
    // Under 10 changes a burst lasts 30 ms from its first change, whatever
    // the gaps: changes from 26.8 ms on join a repeat burst, from 30.8 ms on
    // they start the next.
    const std::vector<uint32_t> run(20, 560);
    // The repeat itself takes 11.8 ms: with a gap of 15 ms the run starts at 26.8 ms, inside the
    // 30 ms, and with 19 ms it starts at 30.8 ms, outside it.
    EXPECT_EQ(Lines(Decode(Mode2({{NecRepeat(), 15000}, {run, 40000}})).out), 1u);
    EXPECT_EQ(Lines(Decode(Mode2({{NecRepeat(), 19000}, {run, 40000}})).out), 2u);
    // Once 10 changes are stored, 12.8 ms without a change end it.
    EXPECT_EQ(Decode(Mode2({{NecFrame(0x20DF10EF), 13000}, {NecFrame(0x20DF10EF), 40000}})).out,
              "20DF10EF\n20DF10EF\n");
    // A gap of 12.7 ms is just under the 12.8 ms limit, so both frames land in one burst and give
    // a single line, where 13 ms above gave two.
    EXPECT_EQ(Lines(Decode(Mode2({{NecFrame(0x20DF10EF), 12700}, {NecFrame(0x20DF10EF), 40000}})).out), 1u);
    // A stream of changes is cut at 260.
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += (i % 2 == 0 ? "pulse 500\n" : "space 500\n");
    // Changes 0.5 ms apart never leave a gap long enough to end a burst, so only the limit on
    // stored changes can cut here: 260 go into the first burst and the rest into the second.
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
        // Each level gives a "T L" line at its change and a "T L D" line at its end. A first level
        // of 9000 gives 0.000 with level 1, then 9.000 with level 1 and length 9.000. The loop
        // goes one step past the last duration to write the closing change, which has no end line.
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
            // The next change must carry the same time as the end just written; the tool refuses
            // an entry where the two differ.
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
    // The faults appended to the presses sit on the second added line, hence after + 2. In the
    // second case the first added line is blank, which shows that blank lines are counted too.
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
        // The fault is at the end of the text, so the last 40 characters identify the case without
        // printing all the presses before it.
        SCOPED_TRACE(c.input.substr(c.input.size() > 40 ? c.input.size() - 40 : 0));
        const ToolRun run = Decode(c.input);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("line " + std::to_string(c.line) + ":"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Decode("", "--source sun").status, 2);
}
// A log entry of the NEC frame as KOVRIN.EXE writes it, the code line
// carrying `code`; `edit` may change the change lines before they are
// joined (times in microseconds, levels).
struct LogLine {
    // Microseconds from the entry's first change; LogText prints them as milliseconds with three
    // decimals.
    uint64_t t;
    int level;
    bool end;  // a "T L D" line
    // Written only when end is set. It has 64 bits because one case needs a level of 2^32
    // microseconds.
    uint64_t length;
};

// The separator takes the first line, so lines[i] lands on line i + 2 of the entry and the code
// line on line lines.size() + 2. The tests compute the expected line numbers from this.
std::string LogText(const std::vector<LogLine>& lines, const std::string& code) {
    std::string text = ";----------------------------------------\r\n";
    char buffer[64];
    for (const LogLine& l : lines) {
        std::snprintf(buffer, sizeof buffer, "%6llu.%03llu\t%d", (unsigned long long)(l.t / 1000),
                      (unsigned long long)(l.t % 1000), l.level);
        text += buffer;
        if (l.end) {
            std::snprintf(buffer, sizeof buffer, "\t%6llu.%03llu", (unsigned long long)(l.length / 1000),
                          (unsigned long long)(l.length % 1000));
            text += buffer;
        }
        text += "\r\n";
    }
    return text + "Code= " + code + ";  ShiftCoded=FALSE ; KOVrin version 0.13\r\n";
}

// Builds a faultless entry to be altered. Level i has its change at index 2i and its end at index
// 2i + 1, and the last element is a lone change. Index 3, for example, is the end of the first
// space.
std::vector<LogLine> NecLogLines() {
    std::vector<LogLine> lines;
    const std::vector<uint32_t> d = NecFrame(0x20DF10EF);
    uint64_t t = 0;
    for (size_t i = 0; i <= d.size(); ++i) {
        const int level = i % 2 == 0 ? 1 : 0;
        lines.push_back({t, level, false, 0});
        if (i == d.size()) break;
        lines.push_back({t + d[i], level, true, d[i]});
        t += d[i];
    }
    return lines;
}

TEST_F(KovrinDecode, ServiceLogEntriesMustHoldTogether) {
    EXPECT_EQ(Decode(LogText(NecLogLines(), "20DF10EF")).out, "20DF10EF\n");
    // Each case replaces one line of a good entry. Where a line breaks two rules, the reason names
    // the check that comes first: the change at index 4 has both a wrong time and a wrong level,
    // and the time is reported.
    const struct {
        const char* name;
        size_t index;  // of the change or end line changed (line index + 2)
        LogLine changed;
        const char* reason;
    } cases[] = {
        {"time backwards", 4, {8000, 0, false, 0}, "the change is not at the time its level's end gave"},
        {"end before its change", 3, {8000, 0, true, 1000}, "the time goes backwards"},
        {"D not the difference", 1, {9000, 1, true, 9500}, "D is not the difference of the two times"},
        {"levels that do not alternate", 2, {9000, 1, false, 0}, "the level does not alternate"},
        {"an end with another level", 1, {9000, 0, true, 9000}, "the end of level gives another level than its change"},
        {"first change not at zero", 0, {5, 1, false, 0}, "the entry's first change is not at 0.000"},
        {"a level too long to store", 1, {1ull << 32, 1, true, 1ull << 32}, "the level lasts 2^32 microseconds or more"},
    };
    for (const auto& c : cases) {
        std::vector<LogLine> lines = NecLogLines();
        lines[c.index] = c.changed;
        const ToolRun run = Decode(LogText(lines, "20DF10EF"));
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find("line " + std::to_string(c.index + 2) + ": " + c.reason), std::string::npos)
            << c.name << ": " << run.err;
    }
    // Two change lines in a row, and a code line after an end of level.
    std::vector<LogLine> lines = NecLogLines();
    lines.erase(lines.begin() + 1);
    EXPECT_NE(Decode(LogText(lines, "20DF10EF")).err.find("line 3: expected the end of the level"), std::string::npos);
    lines = NecLogLines();
    // This drops the closing change, so the code line directly follows an end of level.
    lines.pop_back();
    EXPECT_EQ(Decode(LogText(lines, "20DF10EF")).status, 2);
    // An entry of only its separator and code line prints "-".
    const ToolRun empty = Decode(LogText({}, "") + LogText(NecLogLines(), "20DF10EF"));
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "-\n20DF10EF\n");
}

// The logged times are taken at the microseconds they were printed with;
// where the code formed from them is not the one the program logged, the
// tool says so and ends with status 1.
TEST_F(KovrinDecode, ALoggedCodeThatDiffersIsReported) {
    const std::string entry = LogText(NecLogLines(), "20DF10EF");
    const ToolRun run = Decode(entry + LogText(NecLogLines(), "20DF10EE") + entry);
    EXPECT_EQ(run.status, 1);
    // The middle line too is the code formed from the times, not the 20DF10EE that the log claims,
    // and the entry after the mismatch is still decoded.
    EXPECT_EQ(run.out, "20DF10EF\n20DF10EF\n20DF10EF\n");
    // An entry takes NecLogLines().size() + 2 lines with its separator and code line, so the
    // second entry's Code= line is at twice that number.
    EXPECT_NE(run.err.find("line " + std::to_string(2 * (NecLogLines().size() + 2)) +
                           ": the code formed here is 20DF10EF, the log's Code= is 20DF10EE"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST_F(KovrinDecode, ABadTokenIsQuotedShortAndEscaped) {
    using namespace std::string_literals;
    // A million digits in one token must not end up in the message, which has to stay under 200
    // characters.
    const ToolRun huge = Decode("pulse 9000\nspace " + std::string(1000000, '7') + "x\n");
    EXPECT_EQ(huge.status, 2);
    EXPECT_LT(huge.err.size(), 200u) << huge.err.substr(0, 200);
    // The s suffix makes a std::string of the literal's full length; as a plain C string it would
    // stop at the zero byte and the rest of the token would be lost.
    const ToolRun control = Decode("9000 45\0\x1b[2J\"\\ 560\n"s);
    EXPECT_EQ(control.status, 2);
    // The zero and escape bytes must appear as \x00 and \x1B, and the quote and the backslash each
    // with a backslash before them, so no control byte reaches the terminal.
    EXPECT_NE(control.err.find("\"45\\x00\\x1B[2J\\\"\\\\\" is not a duration"), std::string::npos) << control.err;
    const ToolRun longLine = Decode(";----------------------------------------\n" + std::string(5000, 'z') + "\n");
    EXPECT_EQ(longLine.status, 2);
    EXPECT_NE(longLine.err.find("line 2: expected"), std::string::npos) << longLine.err;
    EXPECT_LT(longLine.err.size(), 250u);
}

TEST_F(KovrinDecode, ADirectoryIsAnError) {
    // Built by hand because DecodeInput passes input.txt. On Linux a directory can be opened for
    // reading and fails only when read, so the tool must not take it for an empty file.
    const std::string command = std::string("'") + KOVRIN_DECODE_PATH + "' '" + dir_ + "' > '" + dir_ + "/out' 2> '" +
                                dir_ + "/err'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(ReadFile(dir_ + "/err").find("cannot read"), std::string::npos) << ReadFile(dir_ + "/err");
    EXPECT_EQ(ReadFile(dir_ + "/out"), "");
}

// The bursts are read as a stream: a recording many times larger needs no
// more memory.
TEST_F(KovrinDecode, MemoryDoesNotGrowWithTheInput) {
    std::string press;
    for (uint32_t d : NecFrame(0x20DF10EF)) press += std::to_string(d) + " ";
    press += "40000\n";
    // The kernel keeps the largest value over all children waited for, so this figure can only
    // rise. The small input therefore has to be measured before the large one.
    auto peak = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_maxrss;  // kilobytes, of the largest child so far
    };
    // The test's own memory stays as it is: a child's count starts from it.
    ASSERT_EQ(Decode(press).status, 0);
    const long small = peak();
    {
        // Writing press by press keeps the whole text out of the test's own memory, and the
        // enclosing braces close the file before the tool reads it.
        std::ofstream many(dir_ + "/input.txt", std::ios::binary);
        for (int i = 0; i < 40000; ++i) many << press;  // about 12 MB
    }
    const ToolRun run = DecodeInput();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 40000u);
    // The limit is 8 MB, less than the roughly 12 MB of input, so a tool that held the whole text
    // in memory would exceed it.
    EXPECT_LT(peak() - small, 8 * 1024) << "kilobytes more for 40000 presses";
}
// Remote definitions of each coding, with the same buttons' frames built
// here level by level.
const char kDefinitions[] = R"(# remotes of each coding
begin remote
  name  tv
  bits           16
  flags SPACE_ENC|CONST_LENGTH
  header       9000  4500
  one           560  1690
  zero          560   560
  ptrail        560
  repeat       9000  2250
  pre_data_bits   16
  pre_data       0x20DF
  gap          108000
      begin codes
          KEY_POWER                0x10EF
          KEY_MUTE                 40BF
      end codes
end remote

begin remote
  name backwards
  bits 32
  flags SPACE_ENC|REVERSE
  header 9000 4500
  one 560 1690
  zero 560 560
  ptrail 560
  begin codes
    KEY_POWER 0xF708FB04
  end codes
end remote

begin remote
  name vcr
  bits 13
  flags RC5|CONST_LENGTH
  one 889 889
  zero 889 889
  plead 889
  gap 113792
  begin codes
    KEY_1 0x1001
    KEY_2 0x17C2
  end codes
end remote

begin remote
  name media
  bits 16
  flags RC6
  header 2667 889
  one 444 444
  zero 444 444
  pre_data_bits 21
  pre_data 0x37FF0
  rc6_mask 0x100000000
  begin codes
    KEY_OK 0x7BDD
  end codes
end remote

begin remote
  name box
  bits 24
  flags RCMM
  header 417 278
  zero 167 278
  one 167 444
  two 167 611
  three 167 778
  ptrail 167
  begin codes
    KEY_MENU 0x24A3C6
  end codes
end remote

begin remote
  name learned
  flags RAW_CODES
  begin raw_codes
    name KEY_UP
)";

// Half-bits of a bi-phase frame, light or not, joined into levels from the
// first light on.
std::vector<uint32_t> Levels(const std::vector<std::pair<bool, uint32_t>>& halves) {
    std::vector<uint32_t> d;
    bool light = false;
    for (const auto& half : halves) {
        // A burst begins at its first light, so darkness before it is dropped.
        if (d.empty() && !half.first) continue;
        if (!d.empty() && half.first == light) {
            // Neighbouring halves of the same level become one duration. In the RC6 frame below
            // the header's dark 889 and the dark first half of the leading 0 bit join into 889 +
            // 444 = 1333.
            d.back() += half.second;
        } else {
            d.push_back(half.second);
        }
        light = half.first;
    }
    // Darkness at the end belongs to the space after the burst. The halves must include a lit one,
    // or there would be no level to remove.
    if (!light) d.pop_back();
    return d;
}

// Sends count bits, highest first, a one as light then dark and a zero the other way round. Both
// halves of doubleBit last 888 instead of 444; the test passes 32, the bit set in the definition's
// rc6_mask.
std::vector<uint32_t> Rc6Frame(uint64_t bits, int count, int doubleBit) {
    std::vector<std::pair<bool, uint32_t>> halves = {{true, 2667}, {false, 889}};
    for (int i = count - 1; i >= 0; --i) {
        const bool one = ((bits >> i) & 1) != 0;
        const uint32_t half = i == doubleBit ? 888 : 444;
        halves.push_back({one, half});
        halves.push_back({!one, half});
    }
    return Levels(halves);
}

std::vector<uint32_t> RcmmFrame(uint32_t value) {
    const uint32_t spaces[] = {278, 444, 611, 778};
    std::vector<uint32_t> d = {417, 278};
    // Two bits at a time, from the top, choose the space after each pulse. 0x24A3C6 starts with
    // the pairs 00, 10, 01, 00 and so with the spaces 278, 611, 444, 278.
    for (int shift = 22; shift >= 0; shift -= 2) {
        d.push_back(167);
        d.push_back(spaces[(value >> shift) & 3]);
    }
    // The last space needs a pulse after it to mark where it ends; this is the definition's
    // ptrail.
    d.push_back(167);
    return d;
}

// Highest bit first: 0x1001 with count 13 gives a 1, eleven zeros and a 1.
std::vector<int> Bits(uint32_t value, int count) {
    std::vector<int> bits;
    for (int i = count - 1; i >= 0; --i) bits.push_back(static_cast<int>((value >> i) & 1));
    return bits;
}

TEST_F(KovrinDecode, LircdButtonsFormTheCodesOfTheirRecordings) {
    const std::vector<uint32_t> up = NecFrame(0x20DF02FD);
    std::string raw;
    // A line break after every sixth duration makes the raw button run over several lines.
    for (size_t i = 0; i < up.size(); ++i) raw += std::to_string(up[i]) + (i % 6 == 5 ? "\n" : " ");
    // kDefinitions stops inside its raw_codes block, so the durations of KEY_UP, a second button
    // and the closing lines are added here. KEY_DOWN has its durations on the same line as its
    // name.
    const ToolRun run =
        Decode(kDefinitions + raw + "\n   1000\n    name KEY_DOWN 300 300 300\n  end raw_codes\nend remote\n",
               "--former both --lircd");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<int> key1 = Bits(0x1001, 13), key2 = Bits(0x17C2, 13);
    // The definition has 13 bits and a lead pulse of 889. The frame built here has 14 bits
    // instead, the added leading 1 taking the place of that pulse.
    key1.insert(key1.begin(), 1);
    key2.insert(key2.begin(), 1);
    const std::vector<std::string> names = {"KEY_POWER", "KEY_MUTE", "KEY_POWER", "KEY_1",
                                            "KEY_2",     "KEY_OK",   "KEY_MENU",  "KEY_UP",  "KEY_DOWN"};
    // One recorded burst per button, in the order of names. The third repeats the first frame
    // because the REVERSE remote sends its lowest bit first: the bytes 04 FB 08 F7, mirrored bit
    // by bit, are 20 DF 10 EF.
    const ToolRun recorded = Decode(Mode2({{NecFrame(0x20DF10EF), 500000},
                                           {NecFrame(0x20DF40BF), 500000},
                                           {NecFrame(0x20DF10EF), 500000},
                                           {BiphaseFrame(key1), 500000},
                                           {BiphaseFrame(key2), 500000},
                                           {Rc6Frame(0x37FF07BDDull, 37, 32), 500000},
                                           {RcmmFrame(0x24A3C6), 500000},
                                           {up, 500000},
                                           {{300, 300, 300}, 500000}}),
                                    "--former both");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    std::istringstream codes(recorded.out);
    std::string expected, line;
    for (const std::string& name : names) {
        // Decoding the recording gives one line per burst; with the button's name in front it must
        // equal what the definitions gave.
        ASSERT_TRUE(std::getline(codes, line));
        expected += name + " " + line + "\n";
    }
    EXPECT_EQ(run.out, expected);
    // Both sides of the comparison above come from the tool, so this fixed text ties them to known
    // codes. Its length is 28 characters for the first line and 18 for the start of the second.
    EXPECT_EQ(run.out.substr(0, 46), "KEY_POWER 20DF10EF 20DF10EF\nKEY_MUTE 20DF40BF ");
}

// A remote that cannot be synthesised is named with the reason; the others
// are still printed, and the exit status tells that one was refused.
TEST_F(KovrinDecode, LircdRefusesARemoteAndGoesOn) {
    const std::string good =
        "begin remote\n name good\n bits 32\n header 9000 4500\n one 560 1690\n zero 560 560\n ptrail 560\n"
        " begin codes\n  KEY_OK 0x20DF10EF\n end codes\nend remote\n";
    const std::string codes = " begin codes\n  KEY_OK 0x1\n end codes\nend remote\n";
    const struct {
        std::string remote;
        std::string message;
    } cases[] = {
        {"begin remote\n name odd\n flags SPACE_ENC|XMP\n bits 8\n one 1 2\n zero 1 1\n" + codes,
         "remote \"odd\" (line 12): unknown flag \"XMP\""},
        {"begin remote\n name noone\n bits 8\n zero 560 560\n" + codes, "remote \"noone\" (line 12): no one timing"},
        {"begin remote\n name pairs\n flags RCMM\n bits 8\n zero 167 278\n one 167 444\n three 167 778\n" + codes,
         "remote \"pairs\" (line 12): no two timing"},
        {"begin remote\n name nobits\n one 560 1690\n zero 560 560\n" + codes, "remote \"nobits\" (line 12): no bits"},
        {"begin remote\n name wide\n bits 60\n pre_data_bits 8\n one 560 1690\n zero 560 560\n" + codes,
         "more than 64 bits"},
        {"begin remote\n name long\n bits 8\n one 560 99999999\n zero 560 560\n" + codes, "a one timing over"},
        {"begin remote\n name typo\n bits 8x\n" + codes, "remote \"typo\" (line 12): line 14: bad number \"8x\""},
        {"begin remote\n name unended\n bits 8\n begin codes\n  KEY_OK 0x1\nend remote\n", "no \"end codes\""},
        {"begin remote\n name empty\n flags RAW_CODES\n begin raw_codes\n  name KEY_OK\n end raw_codes\nend remote\n",
         "raw button \"KEY_OK\" has no durations"},
        {"hello\n", "remote \"line 12\" (line 12): expected \"begin remote\", found \"hello\""},
    };
    // The refused remote stands between two good ones, so the two KEY_OK lines show that decoding
    // went on after it. Status 2 here comes together with output, unlike malformed recordings,
    // which print nothing.
    for (const auto& c : cases) {
        const ToolRun run = Decode(good + c.remote + good, "--lircd");
        EXPECT_EQ(run.status, 2) << c.remote;
        EXPECT_EQ(run.out, "KEY_OK 20DF10EF\nKEY_OK 20DF10EF\n") << c.remote;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The definitions are valid, so the refusal comes from giving --lircd twice.
    const ToolRun twice = Decode(good, "--lircd '" + dir_ + "/input.txt' --lircd");
    EXPECT_EQ(twice.status, 2);
}
#else
// Reports a skip where the tool is not built, so its absence shows in the results. It can share
// the fixture's name because only one of the two branches is compiled.
TEST(KovrinDecode, NotBuilt) { GTEST_SKIP() << "kovrin-decode is not part of this build"; }
#endif

}  // namespace
