// Every write the program makes, failed at every point the simulated DOS
// can fail it: the create refused, the disk full after N bytes for every N
// along the file, a read-only file, a drive not ready (a critical error
// answered Fail), a close, rename or delete failing; the learned save also
// with two faults in a row. After each: no half-written
// file in place of a good one, no index line without its file, the user
// told where the start can tell, and, for the work done inside interrupts,
// the foreground program's PSP, DTA, open files and int 23h/24h as they
// were. Prints the number of fault points tried.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_index.h"
#include "commands/learned_command.h"
#include "config/settings.h"
#include "ir/burst_code.h"
#include "ir/code_forming.h"
#include "platform/dos.h"
#include "platform/guards.h"
#include "platform/vectors.h"
#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/kovrin_sim.h"

namespace {

constexpr uint8_t kCreate = 0x3C, kOpen = 0x3D, kClose = 0x3E, kWrite = 0x40, kDelete = 0x41, kRename = 0x56;
constexpr uint16_t kNotReady = 0x15;
constexpr uint8_t kAnswerFail = 3;

// What work inside an interrupt must leave of the foreground program: its
// int 23h and 24h and its open files (its PSP and DTA are test::Foreground).
struct ForegroundState {
    FarPtr vector23, vector24;
    int openFiles;

    static ForegroundState Take(sim::SimPc& pc) { return {GetVector(0x23), GetVector(0x24), pc.OpenFileCount()}; }

    void ExpectUntouched(sim::SimPc& pc, const test::Foreground& foreground) const {
        EXPECT_EQ(GetPsp(), foreground.psp);
        EXPECT_EQ(GetDta(), foreground.dta);
        EXPECT_EQ(GetVector(0x23), vector23);
        EXPECT_EQ(GetVector(0x24), vector24);
        EXPECT_EQ(pc.OpenFileCount(), openFiles);
    }
};

struct Fault {
    std::string name;
    std::function<void(sim::SimPc&)> arm;
};

// The faults of one write of a file of `length` bytes, made after `opens`
// opens of files.
std::vector<Fault> FaultsOfAWrite(size_t length, int opens = 1) {
    std::vector<Fault> faults;
    faults.push_back({"create refused", [](sim::SimPc& pc) { pc.FailDosCall(kCreate, 1, kDosAccessDenied); }});
    for (int nth = 1; nth <= opens; ++nth)
        faults.push_back({"open " + std::to_string(nth) + " refused",
                          [nth](sim::SimPc& pc) { pc.FailDosCall(kOpen, nth, kDosAccessDenied); }});
    for (size_t n = 0; n <= length; ++n)
        faults.push_back({"disk full after " + std::to_string(n), [n](sim::SimPc& pc) {
                              pc.SetDiskFree(static_cast<int64_t>(n));
                          }});
    for (uint8_t function : {kCreate, kOpen, kWrite, kClose})
        for (int nth = 1; nth <= (function == kOpen ? opens : function == kClose ? opens + 1 : 1); ++nth)
            faults.push_back({"drive not ready on " + std::to_string(function) + " " + std::to_string(nth),
                              [function, nth](sim::SimPc& pc) {
                                  pc.SetDefaultCriticalErrorAnswer(kAnswerFail);
                                  pc.CriticalErrorOnDosCall(function, nth, kNotReady);
                              }});
    for (int nth = 1; nth <= opens + 1; ++nth)
        faults.push_back({"close " + std::to_string(nth) + " fails",
                          [nth](sim::SimPc& pc) { pc.FailDosCall(kClose, nth, kNotReady); }});
    for (int nth = 1; nth <= 3; ++nth) {
        faults.push_back({"rename " + std::to_string(nth) + " refused",
                          [nth](sim::SimPc& pc) { pc.FailDosCall(kRename, nth, kDosAccessDenied); }});
        faults.push_back({"delete " + std::to_string(nth) + " refused",
                          [nth](sim::SimPc& pc) { pc.FailDosCall(kDelete, nth, kDosAccessDenied); }});
    }
    return faults;
}

size_t g_faultPoints = 0;


class WriteFaultMatrix : public testing::Test {
protected:
    static void TearDownTestSuite() { std::printf("write fault matrix: %zu fault points tried\n", g_faultPoints); }
};

const char kOldSettings[] = "COMIRQ=7\r\n";

// The settings file that SaveSettingsFile writes over `old`, with `fault`
// armed first; gives its result.
DosResult SaveSettings(test::KovrinSim& kovrin, const Fault& fault) {
    DosResult result = kDosOk;
    auto program = std::make_unique<Program>();
    kovrin.pc().RunProcess("C:\\KOVRIN.EXE", "", [&] {
        Program& p = *program;
        SetDefaultConfig(p.config);
        MakeSettingsFileNames("C:\\KOVRIN.EXE", p.configWork.fileName, p.configWork.newName, p.configWork.oldName);
        fault.arm(kovrin.pc());
        result = SaveSettingsFile(p.configWork, p.config, p.keyNames, 0);
    });
    kovrin.pc().SetDiskFree(-1);
    return result;
}

TEST_F(WriteFaultMatrix, TheSettingsRewriteNeverLosesTheSettings) {
    std::string fresh;
    {
        test::KovrinSim kovrin;
        ASSERT_EQ(SaveSettings(kovrin, {"none", [](sim::SimPc&) {}}), kDosOk);
        fresh = kovrin.pc().ReadFile("C:\\KOVRIN.INI");
    }
    for (bool readOnly : {false, true}) {
        for (const Fault& fault : FaultsOfAWrite(fresh.size())) {
            SCOPED_TRACE(fault.name + (readOnly ? ", read-only file" : ""));
            ++g_faultPoints;
            test::KovrinSim kovrin;
            sim::SimPc& pc = kovrin.pc();
            pc.WriteFile("C:\\KOVRIN.INI", kOldSettings);
            if (readOnly) pc.SetFileAttributes("C:\\KOVRIN.INI", 0x01);
            const DosResult result = SaveSettings(kovrin, fault);
            const bool there = pc.FileExists("C:\\KOVRIN.INI");
            const std::string now = there ? pc.ReadFile("C:\\KOVRIN.INI") : "";
            if (result == kDosOk) {
                EXPECT_EQ(now, fresh);
            } else if (there) {
                EXPECT_EQ(now, kOldSettings) << "a failed save leaves the old file";
            } else {
                EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.IN$"), kOldSettings) << "moved aside complete";
            }
            EXPECT_EQ(pc.OpenFileCount(), 0);
            // The next start finds the old settings or the new ones.
            pc.SetFileAttributes("C:\\KOVRIN.INI", 0x00);
            EXPECT_EQ(kovrin.Start("-x"), 0);
            EXPECT_EQ(kovrin.LastProgram().config.COMIRQ, result == kDosOk ? 4 : 7);
        }
    }
}

// The index lines that name no existing command file.
std::vector<std::string> LinesWithoutFiles(sim::SimPc& pc) {
    std::vector<std::string> orphans;
    if (!pc.FileExists("C:\\KOVRIN.LST")) return orphans;
    std::istringstream index(pc.ReadFile("C:\\KOVRIN.LST"));
    std::string line;
    std::getline(index, line);  // the header
    while (std::getline(index, line)) {
        const size_t tab = line.find('\t');
        const size_t end = tab == std::string::npos ? std::string::npos : line.find('\t', tab + 1);
        const std::string path = tab == std::string::npos ? "" : line.substr(tab + 1, end - tab - 1);
        if (path.empty() || !pc.FileExists(path)) orphans.push_back(line);
    }
    return orphans;
}

TEST_F(WriteFaultMatrix, TheIndexRebuildLeavesNoLineWithoutItsFile) {
    const std::string a = "[Delay]\t[Key]\tCode=5AC3\r\n1\tH\r\n1\ti\r\n";
    const std::string b = "[Delay]\t[Key]\tCode=77\r\n0\t13\t28\r\n";
    size_t length = 0;
    {
        test::KovrinSim kovrin;
        kovrin.pc().WriteFile("C:\\A.CMD", a);
        kovrin.pc().WriteFile("C:\\B.CMD", b);
        ASSERT_EQ(kovrin.Start("-x"), 0);
        length = kovrin.pc().ReadFile("C:\\KOVRIN.LST").size();
    }
    for (bool readOnly : {false, true}) {
        for (const Fault& fault : FaultsOfAWrite(length)) {
            SCOPED_TRACE(fault.name + (readOnly ? ", read-only index" : ""));
            ++g_faultPoints;
            test::KovrinSim kovrin;
            sim::SimPc& pc = kovrin.pc();
            pc.WriteFile("C:\\A.CMD", a);
            pc.WriteFile("C:\\B.CMD", b);
            pc.WriteFile("C:\\KOVRIN.LST", "[Code]\t[File]\t;[Description]\r\n5AC3\tC:\\A.CMD\t;Hi\r\n");
            if (readOnly) pc.SetFileAttributes("C:\\KOVRIN.LST", 0x01);
            // The first create and the first growing write of a start are
            // the index's; the first open is the key-name file's.
            fault.arm(pc);
            const int exitCode = kovrin.Start("-x");
            pc.SetDiskFree(-1);
            EXPECT_EQ(LinesWithoutFiles(pc), std::vector<std::string>{});
            EXPECT_EQ(pc.OpenFileCount(), 0);
            const std::string screen = kovrin.Screen();
            if (exitCode != 0) {
                EXPECT_NE(screen.find("Runtime error"), std::string::npos) << "the user is told";
            }
        }
    }
}

// The service log is written inside the capture or the deferred work, under
// a foreground program: whatever fails, the foreground's PSP, DTA, open
// files and break and critical-error vectors are as they were. A burst is
// captured once; each fault then meets the same burst formed again in the
// program's own DOS context, as the work inside an interrupt does it.
TEST_F(WriteFaultMatrix, TheServiceLogLeavesTheForegroundAsItWas) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run(
        [&](Program& p) {
            const uint64_t t = pc.Now() + 5 * sim::kMs;
            pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t, test::NecFrame(0x20DF10EF), true);
            pc.RunUntil(t + 200 * sim::kMs);
            const size_t entryLength = pc.ReadFile("C:\\LOG.TXT").size();
            ASSERT_GT(entryLength, 0u);
            const PulseBuffer burst = p.pulses;
            for (const Fault& fault : FaultsOfAWrite(entryLength)) {
                SCOPED_TRACE(fault.name);
                ++g_faultPoints;
                const test::Foreground foreground = test::BecomeShell(pc);
                const ForegroundState before = ForegroundState::Take(pc);
                fault.arm(pc);
                DisableInterrupts();
                p.pulses = burst;
                {
                    ProgramDosContext asProgram(p.dos);
                    FormBurstCode(p);
                }
                EnableInterrupts();
                pc.SetDiskFree(-1);
                before.ExpectUntouched(pc, foreground);
                test::BackToProgram(p);
                if (::testing::Test::HasFailure()) return;
            }
        },
        [](Program& p) { p.config.ServiceMode = 1; });
}

// A learned action saved under a button, inside the keyboard or timer work
// under a foreground program: under a new button a new command file and its
// index line, under a known one the button's own file replaced. Whatever
// fails, the index names only files that exist, no known button loses its
// action, the user hears which way it went, and the foreground is as it was.
struct SaveCase {
    const char* name;
    uint32_t button;
    bool known;            // the index has a line for it
    const char* readOnly;  // the file made read-only in the second round
};

const std::string kLearnedIndex = "[Code]\t[File]\t;[Description]\r\n" + test::NecCode(0x00FF40BF) + "\tC:\\OLD.CMD\t;x\r\n";
const std::string kOldCommand = "[Delay]\t[Key]\tCode=" + test::NecCode(0x00FF40BF) + "\r\n0\tx\r\n";

void LayOutLearnedFiles(sim::SimPc& pc) {
    for (const std::string& name : pc.ListDirectory("C:\\"))
        if (name != "KOVRIN.EXE" && name != "KOVRIN.KEY" && name != "KOVRIN.INI")
            std::remove(pc.HostPath("C:\\" + name).c_str());
    pc.WriteFile("C:\\OLD.CMD", kOldCommand);
    pc.WriteFile("C:\\KOVRIN.LST", kLearnedIndex);
}

// Records one key, plays `button` while the save waits, and saves; gives
// whether the stored signal sounded (else the nothing-stored one must have).
bool SaveUnderButton(sim::SimPc& pc, Program& p, uint32_t button) {
    p.flags.LearningInProgress = 1;
    p.action.ActionKeys[0] = 0x1E61;
    p.action.ActionDelays[0] = 16;
    p.action.LearnedCount = 1;
    const uint64_t from = pc.Now();
    pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, from + 20 * sim::kMs, test::NecFrame(button), true);
    DisableInterrupts();
    SaveLearnedCommand(p);
    EnableInterrupts();
    bool stored = false, failed = false;
    for (const sim::SpeakerEvent& event : pc.SpeakerLog()) {
        if (event.time < from) continue;
        stored = stored || event.frequency == 1000;
        failed = failed || event.frequency == 300;
    }
    EXPECT_NE(stored, failed) << "one signal";
    return stored;
}

// The files other than the program's own, the old command and the index;
// the temporary and the old file moved aside while a file is replaced
// apart, in `beside`.
std::vector<std::string> OtherFiles(sim::SimPc& pc, std::vector<std::string>* beside = nullptr) {
    std::vector<std::string> names;
    for (const std::string& name : pc.ListDirectory("C:\\")) {
        if (name == "KOVRIN.EXE" || name == "KOVRIN.KEY" || name == "KOVRIN.INI" || name == "KOVRIN.LST" ||
            name == "OLD.CMD")
            continue;
        if (beside != nullptr && (name == "LEARNED.$$$" || name == "LEARNED.OLD")) {
            beside->push_back(name);
        } else {
            names.push_back(name);
        }
    }
    return names;
}

// What a save without faults writes in all, and the files it creates.
size_t LengthOfASave(uint32_t button, size_t& created) {
    size_t length = 0;
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        LayOutLearnedFiles(pc);
        ASSERT_TRUE(SaveUnderButton(pc, p, button));
        const std::vector<std::string> others = OtherFiles(pc);
        created = others.size();
        length = pc.ReadFile("C:\\KOVRIN.LST").size() - kLearnedIndex.size();
        for (const std::string& name : others) length += pc.ReadFile("C:\\" + name).size();
        if (others.empty()) length += pc.ReadFile("C:\\OLD.CMD").size();
    });
    return length;
}

// One save with `fault` armed, in a machine of its own, and its checks.
void SaveWithFault(const SaveCase& c, const Fault& fault, const char* readOnly) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        LayOutLearnedFiles(pc);
        if (readOnly) pc.SetFileAttributes(readOnly, 0x01);
        const test::Foreground foreground = test::BecomeShell(pc);
        const ForegroundState before = ForegroundState::Take(pc);
        fault.arm(pc);
        const bool stored = SaveUnderButton(pc, p, c.button);
        pc.SetDiskFree(-1);
        before.ExpectUntouched(pc, foreground);
        EXPECT_EQ(LinesWithoutFiles(pc), std::vector<std::string>{});
        std::vector<std::string> beside;
        const std::vector<std::string> others = OtherFiles(pc, &beside);
        const std::string index = pc.ReadFile("C:\\KOVRIN.LST");
        // Only a refused delete leaves a file behind.
        const bool deleteRefused = fault.name.find("delete") != std::string::npos;
        if (!deleteRefused) {
            EXPECT_EQ(beside, std::vector<std::string>{}) << "nothing left beside";
        }
        if (stored && c.known) {
            // Stored in the button's own file, never under a second line.
            EXPECT_EQ(index, kLearnedIndex);
            EXPECT_NE(pc.ReadFile("C:\\OLD.CMD"), kOldCommand);
            EXPECT_EQ(others, std::vector<std::string>{});
        } else if (stored) {
            // In a new file with one whole line more.
            EXPECT_EQ(index.compare(0, kLearnedIndex.size(), kLearnedIndex), 0);
            EXPECT_EQ(others.size(), 1u);
            const std::string line = index.substr(kLearnedIndex.size());
            EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
        } else {
            // Only a refused delete can leave the new file, without a line.
            if (!deleteRefused) {
                EXPECT_EQ(others, std::vector<std::string>{}) << "nothing left behind";
            }
            EXPECT_EQ(index, kLearnedIndex);
            EXPECT_EQ(pc.ReadFile("C:\\OLD.CMD"), kOldCommand);
        }
        test::BackToProgram(p);
    });
}

// The faults of a write of `length` bytes, each after a refused rename:
// the replacement of a known button's file renames up to three times. Of
// the full disks only the two ends: none left at all, or only room for the
// new file's first copy.
std::vector<Fault> AfterARefusedRename(size_t length, int opens) {
    std::vector<Fault> pairs;
    for (int nth = 1; nth <= 3; ++nth)
        for (const Fault& fault : FaultsOfAWrite(length, opens)) {
            const bool fullDisk = fault.name.rfind("disk full after ", 0) == 0;
            if (fullDisk && fault.name != "disk full after 0" && fault.name != "disk full after " + std::to_string(length))
                continue;
            pairs.push_back({"rename " + std::to_string(nth) + " refused, then " + fault.name, [nth, fault](sim::SimPc& pc) {
                                 pc.FailDosCall(kRename, nth, kDosAccessDenied);
                                 fault.arm(pc);
                             }});
        }
    return pairs;
}

const SaveCase kNewButton{"new button", 0x00FF20DF, false, "C:\\KOVRIN.LST"};
const SaveCase kKnownButton{"known button", 0x00FF40BF, true, "C:\\OLD.CMD"};

// Saves under `c` with each fault, then, as far as `readOnly` is given,
// with each of a write's faults and that file read-only.
void SaveWithEachFault(const SaveCase& c, const std::vector<Fault>& faults, const char* readOnly) {
    for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(c.name) + ", " + fault.name + (readOnly ? ", read-only " : "") +
                     (readOnly ? readOnly : ""));
        ++g_faultPoints;
        SaveWithFault(c, fault, readOnly);
        if (::testing::Test::HasFailure()) return;
    }
}

// The lookup, the name drawn or the check that the old file may be
// replaced, and the append each open a file.
constexpr int kSaveOpens = 3;

TEST_F(WriteFaultMatrix, TheLearnedSaveUnderANewButton) {
    size_t created = 0;
    const size_t length = LengthOfASave(kNewButton.button, created);
    for (const char* readOnly : {static_cast<const char*>(nullptr), kNewButton.readOnly})
        SaveWithEachFault(kNewButton, FaultsOfAWrite(length, kSaveOpens), readOnly);
}

TEST_F(WriteFaultMatrix, TheLearnedSaveUnderAKnownButton) {
    size_t created = 0;
    const size_t length = LengthOfASave(kKnownButton.button, created);
    for (const char* readOnly : {static_cast<const char*>(nullptr), kKnownButton.readOnly})
        SaveWithEachFault(kKnownButton, FaultsOfAWrite(length, kSaveOpens), readOnly);
}

// No sequence of faults loses the button's file: two in a row, a refused
// rename and then any other.
TEST_F(WriteFaultMatrix, TheLearnedSaveUnderAKnownButtonAfterARefusedRename) {
    size_t created = 0;
    const size_t length = LengthOfASave(kKnownButton.button, created);
    SaveWithEachFault(kKnownButton, AfterARefusedRename(length, kSaveOpens), nullptr);
}

}  // namespace
