// Every write the program makes, failed at every point the simulated DOS
// can fail it: the create refused, the disk full after N bytes for every N
// along the file, a read-only file, a drive not ready (a critical error
// answered Fail), a rename or delete refused. After each: no half-written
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

constexpr uint8_t kCreate = 0x3C, kOpen = 0x3D, kWrite = 0x40, kDelete = 0x41, kRename = 0x56;
constexpr uint16_t kNotReady = 0x15;
constexpr uint8_t kAnswerFail = 3;

struct Fault {
    std::string name;
    std::function<void(sim::SimPc&)> arm;
};

// The faults of one write of a file of `length` bytes.
std::vector<Fault> FaultsOfAWrite(size_t length) {
    std::vector<Fault> faults;
    faults.push_back({"create refused", [](sim::SimPc& pc) { pc.FailDosCall(kCreate, 1, kDosAccessDenied); }});
    faults.push_back({"open refused", [](sim::SimPc& pc) { pc.FailDosCall(kOpen, 1, kDosAccessDenied); }});
    for (size_t n = 0; n <= length; ++n)
        faults.push_back({"disk full after " + std::to_string(n), [n](sim::SimPc& pc) {
                              pc.SetDiskFree(static_cast<int64_t>(n));
                          }});
    for (uint8_t function : {kCreate, kOpen, kWrite})
        faults.push_back({"drive not ready on " + std::to_string(function), [function](sim::SimPc& pc) {
                              pc.SetDefaultCriticalErrorAnswer(kAnswerFail);
                              pc.CriticalErrorOnDosCall(function, 1, kNotReady);
                          }});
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
                const FarPtr vector23 = GetVector(0x23), vector24 = GetVector(0x24);
                const int openFiles = pc.OpenFileCount();
                fault.arm(pc);
                DisableInterrupts();
                p.pulses = burst;
                {
                    ProgramDosContext asProgram(p.dos);
                    FormBurstCode(p);
                }
                EnableInterrupts();
                pc.SetDiskFree(-1);
                EXPECT_EQ(GetPsp(), foreground.psp);
                EXPECT_EQ(GetDta(), foreground.dta);
                EXPECT_EQ(GetVector(0x23), vector23);
                EXPECT_EQ(GetVector(0x24), vector24);
                EXPECT_EQ(pc.OpenFileCount(), openFiles);
                test::BackToProgram(p);
                if (::testing::Test::HasFailure()) return;
            }
        },
        [](Program& p) { p.config.ServiceMode = 1; });
}

}  // namespace
