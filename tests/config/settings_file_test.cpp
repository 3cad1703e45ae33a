// The settings file at start in the simulated PC: reading it, writing the
// defaults when it is missing, the extra arguments, and its replacement with
// a DOS failure at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/dos.h"
#include "sim/temp_dir.h"
#include "tests/support/kovrin_sim.h"
#include "tests/support/line_ends.h"

namespace {

using test::Ini;
using test::RowsAfterBanner;

// Deletes on the host, past the simulated DOS, so it uses up none of the calls that FailDosCall
// counts. A file that is already missing is no error.
void Remove(sim::SimPc& pc, const char* dosPath) { std::filesystem::remove(pc.HostPath(dosPath)); }

// What RowsAfterBanner gives when the program reported nothing: one empty row, not an empty list.
const std::vector<std::string> kJustTheBlankLine = {""};

// ---- Reading ----

TEST(SettingsFile, LinesAreReadByTheTextRules) {
    // Fills a line exactly to the 255 characters that are kept, so a "COMIRQ=3" put right behind
    // it must be dropped and not read as a line of its own.
    const std::string x255(255, 'x');
    // The literal after \x1A is split because the C of "COMNumber" would otherwise be taken as one
    // more hex digit. The text with NULs passes its length, 26, since a plain C string would end
    // at the first NUL. In the case with 92 blanks, 7 + 92 + 1 = 100 characters come before the
    // x's, so 155 of them stay in the value and make it invalid.
    const struct {
        const char* name;
        std::string contents;
        // The defaults are 4 here and 1 for COMNumber, so these numbers in a case mean that its
        // line changed nothing.
        int16_t COMIRQ;
        int16_t COMNumber;
    } cases[] = {
        {"leading blanks of a line do not count", "   COMIRQ=3", 3, 1},
        {"empty lines and tabs before a line", "\r\n\r\n\t \x01 COMIRQ=3\r\n", 3, 1},
        {"a blank before the = is part of the key", "COMIRQ =3\r\n", 4, 1},
        {"the rest of a long line is no further line", x255 + "COMIRQ=3\r\nCOMNumber=2", 4, 2},
        {"a long line keeps its first 255 characters", "COMIRQ=" + std::string(92, ' ') + "3" + x255, 4, 1},
        {"26 ends the file", "COMIRQ=3\r\n\x1A" "COMNumber=2\r\n", 3, 1},
        {"CR alone ends a line", "COMIRQ=3\rCOMNumber=2", 3, 2},
        {"LF alone ends a line", "COMIRQ=3\nCOMNumber=2\r\n", 3, 2},
        {"LF before CR", "COMIRQ=3\n\rCOMNumber=2\n", 3, 2},
        {"a value of blanks and tabs changes nothing", "COMIRQ= \t \r\nCOMNumber=2\r\n", 4, 2},
        {"later valid lines win", "COMIRQ=3\r\nCOMIRQ=x\r\nCOMIRQ=5\r\nCOMIRQ=\r\n", 5, 1},
        {"empty file", "", 4, 1},
        {"only blanks", " \r\n\t\r\n \x1A", 4, 1},
        {"a NUL inside a value makes it invalid", std::string("COMIRQ=3\0x\r\nCOMNumber=2\0\r\n", 26), 4, 1},
    };
    for (const auto& c : cases) {
        // Each text is read as written and again as LfOnly returns it, and both must give the same
        // settings. The label gets its suffix only where the two texts differ.
        for (const std::string& contents : {c.contents, test::LfOnly(c.contents)}) {
            const std::string name = std::string(c.name) + (contents == c.contents ? "" : ", LF only");
            test::KovrinSim kovrin;
            sim::SimPc& pc = kovrin.pc();
            pc.WriteFile("C:\\KOVRIN.INI", contents);
            EXPECT_EQ(kovrin.Start("-x"), 0) << name;
            const Config& config = kovrin.LastProgram().config;
            EXPECT_EQ(config.COMIRQ, c.COMIRQ) << name;
            EXPECT_EQ(config.COMNumber, c.COMNumber) << name;
            EXPECT_EQ(RowsAfterBanner(pc), kJustTheBlankLine) << name;
            // A start that finds the settings file must leave its bytes alone, even when lines in
            // it are invalid.
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), contents) << name;
            EXPECT_EQ(pc.OpenFileCount(), 0) << name;
        }
    }
}

TEST(SettingsFile, EveryKeyIsTakenWithTheKeyNames) {
    test::KovrinSim kovrin;
    // The values mix the accepted forms: 760 is decimal for 0x2F8, $0A is hexadecimal for 10, and
    // "cts" and "pentium" are matched in small letters. "GreyEnter" needs the key names, while "0
    // 59" is the numeric form, character 0 and scan code 59 = 0x3B, so 0x3B00. The last line would
    // turn COMNumber into 4 if the semicolon did not make it a comment.
    kovrin.pc().WriteFile("C:\\KOVRIN.INI",
                          Ini({"COMNumber=3", "COMADDR=760", "COMIRQ=$0A", "COMInputSignal=cts",
                               "StartLearningKey=GreyEnter", "StopLearningKey=0 59", "TimingSource=pentium",
                               "EnableActionSound=0", "ServiceMode=-1", ";COMNumber=4"}));
    EXPECT_EQ(kovrin.Start("-x"), 0);
    const Config& c = kovrin.LastProgram().config;
    EXPECT_EQ(c.COMNumber, 3);
    EXPECT_EQ(c.COMADDR, 0x2F8);
    EXPECT_EQ(c.COMIRQ, 10);
    EXPECT_EQ(c.COMInputSignal, kPinCts);
    EXPECT_EQ(c.StartLearningKey, 0xE00D);
    EXPECT_EQ(c.StopLearningKey, 0x3B00);
    EXPECT_EQ(c.TimingSource, kTimingPentium);
    EXPECT_FALSE(c.EnableActionSound);
    EXPECT_EQ(c.ServiceMode, -1);
}

TEST(SettingsFile, HostileFilesAreReadWithoutHarm) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. 70000 bytes
    // is more than a 16-bit size can count.
    std::mt19937 random(11);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string many;
    // Valid lines of 10 or 11 bytes, over 100,000 bytes in all. The last one has i = 9999 and sets
    // 9999 % 16 = 15.
    for (int i = 0; i < 10000; ++i) many += "COMIRQ=" + std::to_string(i % 16) + "\r\n";
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"random bytes", noise},
        {"one 64 KB line", "COMIRQ=" + std::string(65536, '7')},
        {"one 64 KB line of blanks, then a line", std::string(65536, ' ') + "\r\nCOMIRQ=3"},
        {"10,000 lines", many},
        {"one 64 KB key", std::string(65536, 'K') + "=1"},
    };
    for (const auto& c : cases) {
        test::KovrinSim kovrin;
        kovrin.pc().WriteFile("C:\\KOVRIN.INI", c.contents);
        // For these files it counts that the program ends normally and closes what it opened; the
        // loop does not look at the settings.
        EXPECT_EQ(kovrin.Start("-x"), 0) << c.name;
        EXPECT_EQ(kovrin.pc().OpenFileCount(), 0) << c.name;
    }
    // Reads the long file once more for its result: later lines win, so COMIRQ must come from the
    // very last line, far beyond the first 64 KB.
    test::KovrinSim kovrin;
    kovrin.pc().WriteFile("C:\\KOVRIN.INI", many);
    kovrin.Start("-x");
    EXPECT_EQ(kovrin.LastProgram().config.COMIRQ, 9999 % 16);
}

TEST(SettingsFile, ReadErrorIsARuntimeError) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    // Reads of the key file come first: one per 512 bytes and the empty one.
    int keyReads = static_cast<int>(test::ShippedKeyNames().size() / 512) + 2;
    // Function 3Fh is the DOS read. The count above allows for a partial last block: 1200 bytes
    // would take two full reads, one of 176 bytes and the empty one, 1200 / 512 + 2 = 4, and the
    // fifth read is the first of the settings file. A key file of an exact multiple of 512 bytes
    // takes one read less, so the count relies on a size that is none.
    pc.FailDosCall(0x3F, keyReads + 1, 6);
    // The DOS error code becomes the exit code as well as the number in the message.
    EXPECT_EQ(kovrin.Start("-x"), 6);
    EXPECT_EQ(RowsAfterBanner(pc), std::vector<std::string>{"Runtime error 6 at LoadSettings"});
}

// ---- The defaults file ----

TEST(SettingsFile, MissingFileGetsTheDefaultsAndTheProgramEnds) {
    const struct {
        const char* name;
        // Contents of the key file, which decide how the two default hot keys are written. Their
        // codes are 0x9000 and 0x8E00, so without a name they become character 0 with scan code
        // 144 or 142.
        std::string keyNames;
        const char* start;
        const char* stop;
    } cases[] = {
        {"shipped names", test::ShippedKeyNames(), "Ctrl+Grey+", "Ctrl+Grey-"},
        {"no names for the hot keys", "names\r\n13 28 Enter\r\n", "0\t144", "0\t142"},
        {"a name for one", "names\r\n0 144 Plus\r\n", "Plus", "0\t142"},
        {"an empty key file", "", "0\t144", "0\t142"},
    };
    for (const auto& c : cases) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.WriteFile("C:\\KOVRIN.KEY", c.keyNames);
        // The simulated PC starts with a settings file, so a test of the missing file has to
        // delete it first.
        Remove(pc, "C:\\KOVRIN.INI");

        EXPECT_EQ(kovrin.Start("-r"), 0) << c.name;

        // The message spells the extension in small letters, although the directory lists the file
        // in capitals.
        EXPECT_EQ(RowsAfterBanner(pc), (std::vector<std::string>{"Ini file \"C:\\KOVRIN.ini\" not found.",
                                                                 "Configuring to default values!"}))
            << c.name;
        EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"),
                  Ini({"COMNumber=1", "COMADDR=$03F8", "COMIRQ=4", "COMInputSignal=DSR",
                       std::string("StartLearningKey=") + c.start, std::string("StopLearningKey=") + c.stop,
                       "TimingSource=Auto", "EnableActionSound=1", "ServiceMode=0"}))
            << c.name;
        // Neither the new nor the old name of a replacement is left behind. KOVRIN.LST, present
        // after the starts in ExtraArguments, is missing too, as this start ends once the defaults
        // are written.
        EXPECT_EQ(pc.ListDirectory("C:\\"), (std::vector<std::string>{"KOVRIN.INI", "KOVRIN.KEY"}));
        EXPECT_FALSE(pc.LastProcess().resident);

        // The next start reads the new file.
        pc.ClearScreen();
        // Clearing and homing the cursor keeps the rows of the first start out of the next check.
        pc.SetCursor(0, 0);
        EXPECT_EQ(kovrin.Start("-x"), 0);
        EXPECT_EQ(RowsAfterBanner(pc), kJustTheBlankLine) << c.name;
        // Whatever form the keys were written in, name or numbers, reading with the same key file
        // must lead back to the same codes.
        EXPECT_EQ(kovrin.LastProgram().config.StartLearningKey, 0x9000) << c.name;
        EXPECT_EQ(kovrin.LastProgram().config.StopLearningKey, 0x8E00) << c.name;
    }
}

TEST(SettingsFile, MissingFileWithTheConfigurationSwitchLooksAtNoArgument) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    Remove(pc, "C:\\KOVRIN.INI");
    // Enter, 0x1C0D, comes eight times, at 300, 500 and so on up to 1700 ms, for a program that
    // waits for keys. The time limit ends the run if these do not.
    for (int i = 0; i < 8; ++i) pc.PressKey(0x1C0D, 0x1C, (300 + 200 * i) * sim::kMs);
    pc.SetTimeLimit(10 * sim::kSecond);
    EXPECT_EQ(kovrin.Start("-c tv delay=3"), 0);
    // A start that does look at its arguments sets at least "C:\", as the bare "-x" in
    // ExtraArguments shows, so an empty string means that this step was not reached.
    EXPECT_STREQ(kovrin.LastProgram().CommandDir, "");
    EXPECT_FALSE(kovrin.LastProgram().DelayOverride);
    EXPECT_FALSE(std::filesystem::exists(pc.HostPath("C:\\TV")));
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), test::DefaultSettings());
}

TEST(SettingsFile, DefaultsThatCannotBeWrittenAreARuntimeError) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    Remove(pc, "C:\\KOVRIN.INI");
    // Function 3Ch creates a file, and the first such call is the one for the defaults.
    pc.FailDosCall(0x3C, 1, kDosAccessDenied);
    EXPECT_EQ(kovrin.Start("-r"), kDosAccessDenied);
    std::vector<std::string> rows = RowsAfterBanner(pc);
    // The two lines about the missing file come before the error. This has to be an ASSERT, as
    // rows[2] below would otherwise be read past the end.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "Runtime error 5 at LoadSettings");
    EXPECT_FALSE(pc.FileExists("C:\\KOVRIN.INI"));
}

// A replacement broken off after the settings file was moved aside leaves
// it under the old name; the next start takes it back.
TEST(SettingsFile, SettingsMovedAsideAreTakenBack) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    Remove(pc, "C:\\KOVRIN.INI");
    pc.WriteFile("C:\\KOVRIN.IN$", Ini({"COMIRQ=7"}));
    // The two files differ in COMIRQ, so the 7 below proves that the one moved aside was taken,
    // not the unfinished new one.
    pc.WriteFile("C:\\KOVRIN.$$$", Ini({"COMIRQ=9"}));  // complete or not: never read
    EXPECT_EQ(kovrin.Start("-x"), 0);
    EXPECT_EQ(kovrin.LastProgram().config.COMIRQ, 7);
    EXPECT_EQ(RowsAfterBanner(pc), kJustTheBlankLine);
    // Taking back is a rename: the text is unchanged under the settings name and the old name is
    // free again.
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), Ini({"COMIRQ=7"}));
    EXPECT_FALSE(pc.FileExists("C:\\KOVRIN.IN$"));
}

// DOS renames directories too: the replacement must move no directory of
// the settings name, nor of the old name.
TEST(SettingsFile, ADirectoryOfTheSettingsNameIsNeverMoved) {
    for (const char* directory : {"C:\\KOVRIN.INI", "C:\\KOVRIN.IN$"}) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        // The file has to go in both rounds: in the first to free its name for the directory, in
        // the second so that the program writes the defaults.
        Remove(pc, "C:\\KOVRIN.INI");
        pc.MakeDirectory(directory);
        const int exitCode = kovrin.Start("-r");
        EXPECT_TRUE(std::filesystem::is_directory(pc.HostPath(directory))) << directory;
        // The new file is cleared away both when the replacement fails and when it succeeds.
        EXPECT_FALSE(pc.FileExists("C:\\KOVRIN.$$$")) << directory;
        if (std::string(directory) == "C:\\KOVRIN.INI") {
            EXPECT_EQ(exitCode, kDosAccessDenied);
            EXPECT_EQ(RowsAfterBanner(pc).back(), "Runtime error 5 at LoadSettings");
            EXPECT_FALSE(pc.FileExists("C:\\KOVRIN.IN$"));
        } else {
            // With no settings file there is nothing to move aside, so a directory holding the old
            // name does not stop the defaults from being written.
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), test::DefaultSettings());
        }
    }
}

// ---- Extra arguments ----

TEST(SettingsFile, ExtraArguments) {
    // Arguments are taken in order and the last one decides: "a b" creates both directories but
    // ends in B, and "delay=3 delay=x" ends without an override and with the value back at 0.
    // Names are cut to the DOS form of eight and three characters.
    const struct {
        const char* arguments;
        const char* commandDir;
        bool delayOverride;
        int16_t delay;
        std::vector<std::string> directories;  // in C:\ afterwards, beside CMDS
    } cases[] = {
        {"-r tv", "C:\\TV\\", false, 0, {"TV"}},
        {"-x tv", "C:\\TV\\", false, 0, {"TV"}},
        {"tv", "C:\\TV\\", false, 0, {"TV"}},  // a single argument is looked at
        {"-x verylongname", "C:\\VERYLONG\\", false, 0, {"VERYLONG"}},
        {"-x verylongname.extension", "C:\\VERYLONG.EXT\\", false, 0, {"VERYLONG.EXT"}},
        {"-x cmds", "C:\\CMDS\\", false, 0, {}},
        {"-x -y tv", "C:\\TV\\", false, 0, {"TV"}},
        {"-x a b", "C:\\B\\", false, 0, {"A", "B"}},
        {"-x sub\\deep", "C:\\", false, 0, {}},    // neither entered nor created
        {"-x kovrin.key", "C:\\", false, 0, {}},  // a file of that name
        {"-x", "C:\\", false, 0, {}},
        {"-x delay=3ms", "C:\\", true, 3, {}},
        {"-r delay=$10", "C:\\", true, 16, {}},
        {"-x delay=ms", "C:\\", false, 0, {}},
        {"-x delay=3 delay=x", "C:\\", false, 0, {}},
        {"-x delay=x delay=-2", "C:\\", true, -2, {}},
        {"-x xdelay=5", "C:\\", false, 0, {}},  // six characters are removed, whatever they are
        {"-x tv delay=4", "C:\\TV\\", true, 4, {"TV"}},
    };
    for (const auto& c : cases) {
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.MakeDirectory("C:\\CMDS");
        ASSERT_EQ(DosChangeDirectory("C:\\CMDS"), kDosOk);

        EXPECT_EQ(kovrin.Start(c.arguments), 0) << c.arguments;

        const Program& program = kovrin.LastProgram();
        EXPECT_STREQ(program.CommandDir, c.commandDir) << c.arguments;
        EXPECT_EQ(program.DelayOverride, c.delayOverride) << c.arguments;
        EXPECT_EQ(program.DelayOverrideValue, c.delay) << c.arguments;
        // The files that a start leaves in C:\; the directories of the case are added and sorted
        // in, since the listing is compared in name order.
        std::vector<std::string> listed = {"CMDS", "KOVRIN.INI", "KOVRIN.KEY", "KOVRIN.LST"};
        listed.insert(listed.end(), c.directories.begin(), c.directories.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(pc.ListDirectory("C:\\"), listed) << c.arguments;
        // DOS gives the path without drive and leading backslash, hence plain "CMDS". Its buffer
        // takes 64 bytes, and the 0 in the call below stands for the current drive.
        char current[65] = {};
        ASSERT_EQ(DosCurrentDirectory(0, current), kDosOk);
        EXPECT_STREQ(current, "CMDS") << c.arguments << ": the current directory is given back";
    }
}

TEST(SettingsFile, CurrentDriveIsGivenBack) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    sim::TempDir other;
    pc.MountDrive('D', other.path());
    // Drives count from 0 for A, so 3 is the D just mounted.
    DosSelectDrive(3);
    EXPECT_EQ(kovrin.Start("-x tv"), 0);
    EXPECT_STREQ(kovrin.LastProgram().CommandDir, "C:\\TV\\");
    EXPECT_EQ(DosCurrentDrive(), 3);
    // The directory belongs on the program's drive C, although D was current at the start.
    EXPECT_TRUE(std::filesystem::is_directory(pc.HostPath("C:\\TV")));
}

TEST(SettingsFile, FailingToChangeBackIsARuntimeError) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.FailDosCall(0x3B, 2, kDosPathNotFound);  // the first is the change into C:\TV
    EXPECT_EQ(kovrin.Start("-x tv"), kDosPathNotFound);
    EXPECT_EQ(RowsAfterBanner(pc), std::vector<std::string>{"Runtime error 3 at LoadSettings"});
}

// ---- Replacing the settings file ----

class SettingsReplacement : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultConfig(newConfig);
        // 9 is neither the default 4 nor the 7 of kOldText, so COMIRQ alone tells which file a
        // later start has read.
        newConfig.COMIRQ = 9;
        keyNames = KeyNameTable{};
    }
    // Calls the replacement directly, without a start of the program. The files are those of the
    // simulated PC, so a test must have created its KovrinSim before. The names come from the
    // program's path: KOVRIN.INI, KOVRIN.$$$ for the new file and KOVRIN.IN$ for the old one.
    DosResult Save() {
        MakeSettingsFileNames("C:\\KOVRIN.EXE", work.fileName, work.newName, work.oldName);
        return SaveSettingsFile(work, newConfig, keyNames, 0);
    }
    // The file expected for newConfig. The hot keys appear as numbers because keyNames is empty.
    static std::string NewText() {
        return Ini({"COMNumber=1", "COMADDR=$03F8", "COMIRQ=9", "COMInputSignal=DSR",
                                "StartLearningKey=0\t144", "StopLearningKey=0\t142", "TimingSource=Auto",
                                "EnableActionSound=1", "ServiceMode=0"});
    }
    Config newConfig{};
    KeyNameTable keyNames{};
    ConfigWork work{};
};

const std::string kOldText = Ini({"COMIRQ=7"});

TEST_F(SettingsReplacement, AFailureAtAnyStepLeavesACompleteFileForTheNextStart) {
    // Makes the nth call of one DOS function fail: 3Ch creates, 40h writes, 3Eh closes, 41h
    // deletes and 56h renames.
    struct Fault {
        uint8_t function;
        int nth;
    };
    const struct {
        const char* name;
        std::vector<Fault> faults;
        // Whether the new settings are in place afterwards. Up to moving the new file to the
        // settings name a failure gives up the save, while a failed delete does not. The one
        // exception, a stale old file that stays, is worked out in the loop, which tests the
        // number of faults before it looks at the first.
        bool saved;
    } cases[] = {
        {"no failure", {}, true},
        {"create the new file", {{0x3C, 1}}, false},
        {"write the new file", {{0x40, 1}}, false},
        {"close the new file", {{0x3E, 1}}, false},
        {"move the settings aside", {{0x56, 1}}, false},
        {"rename the new file", {{0x56, 2}}, false},
        {"rename the new file and move the settings back", {{0x56, 2}, {0x56, 2}}, false},
        {"delete a stale new file", {{0x41, 1}}, true},
        {"delete a stale old file", {{0x41, 2}}, true},
        {"delete the old file at the end", {{0x41, 3}}, true},
    };
    for (const auto& c : cases) {
        for (bool stale : {false, true}) {
            test::KovrinSim kovrin;
            sim::SimPc& pc = kovrin.pc();
            pc.WriteFile("C:\\KOVRIN.KEY", "");
            pc.WriteFile("C:\\KOVRIN.INI", kOldText);
            // Leftovers of an earlier broken replacement under both names; their contents must not
            // turn up in the settings.
            if (stale) {
                pc.WriteFile("C:\\KOVRIN.$$$", "half");
                pc.WriteFile("C:\\KOVRIN.IN$", "stale");
            }
            for (const Fault& f : c.faults) pc.FailDosCall(f.function, f.nth, 31);
            // A stale old file that cannot be deleted blocks moving the
            // settings aside.
            bool saved = c.saved && !(stale && c.faults.size() == 1 && c.faults[0].function == 0x41 &&
                                       c.faults[0].nth == 2);
            std::string label = std::string(c.name) + (stale ? ", stale files" : "");

            DosResult result = Save();

            EXPECT_EQ(result == kDosOk, saved) << label << ": " << result;
            if (!saved) {
                // 31 is the injected error. Access denied is what DOS reports for a rename to a
                // name that exists, as when the stale old file could not be deleted.
                EXPECT_TRUE(result == 31 || result == kDosAccessDenied) << label << ": " << result;
            }
            // A complete settings file under the settings name, or the old
            // one moved aside.
            // Only a second failure, while moving the settings back, may
            // leave them under the old name.
            if (c.faults.size() < 2) {
                EXPECT_TRUE(pc.FileExists("C:\\KOVRIN.INI")) << label;
            }
            if (pc.FileExists("C:\\KOVRIN.INI")) {
                // The text is compared as a whole, so a mixed or cut-off file fails as surely as
                // the wrong one.
                EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), saved ? NewText() : kOldText) << label;
            } else {
                EXPECT_FALSE(saved) << label;
                EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.IN$"), kOldText) << label;
            }
            // The next start finds it.
            EXPECT_EQ(kovrin.Start("-x"), 0) << label;
            EXPECT_EQ(RowsAfterBanner(pc), kJustTheBlankLine) << label;
            // Also holds after the double failure, where this start first has to take the settings
            // back from the old name.
            EXPECT_EQ(kovrin.LastProgram().config.COMIRQ, saved ? 9 : 7) << label;
        }
    }
}

TEST_F(SettingsReplacement, FullDiskKeepsTheOldFile) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", kOldText);
    // Too little for the new text: its first four lines alone take 13 + 15 + 10 + 20 = 58 bytes
    // with their line ends.
    pc.SetDiskFree(50);
    EXPECT_EQ(Save(), kDosWriteFault);
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), kOldText);
    // The part already written must be deleted again, or the unfinished new file would be listed
    // here.
    EXPECT_EQ(pc.ListDirectory("C:\\"), (std::vector<std::string>{"KOVRIN.INI", "KOVRIN.KEY"}));
    EXPECT_EQ(pc.OpenFileCount(), 0);
}

// The former's key is written only for the robust former, so a file
// without it is written back byte for byte.
TEST_F(SettingsReplacement, TheFormerIsWrittenOnlyWhenRobust) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    ASSERT_EQ(Save(), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), NewText());
    // Everything else in newConfig stays the same, so the second file may differ from the first by
    // this one added line.
    newConfig.CodeFormer = kFormerRobust;
    ASSERT_EQ(Save(), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), NewText() + "CodeFormer=Robust\r\n");
    Config read{};
    // Starts from the defaults, whose former is not the robust one, so the check below can pass
    // only if the line was applied. 17 is the length of "CodeFormer=Robust", 10 + 1 + 6.
    SetDefaultConfig(read);
    char value[kSettingsValueMax + 1];
    ApplySettingsLine(read, keyNames, "CodeFormer=Robust", 17, value);
    EXPECT_EQ(read.CodeFormer, kFormerRobust);
}

TEST_F(SettingsReplacement, FirstSaveWithoutASettingsFile) {
    test::KovrinSim kovrin;
    sim::SimPc& pc = kovrin.pc();
    Remove(pc, "C:\\KOVRIN.INI");
    EXPECT_EQ(Save(), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), NewText());
    // No old name may appear, as there was no file to move aside.
    EXPECT_EQ(pc.ListDirectory("C:\\"), (std::vector<std::string>{"KOVRIN.INI", "KOVRIN.KEY"}));
}

}  // namespace
