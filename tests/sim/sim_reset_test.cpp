// The fuzz targets run every input on one machine, reset in between: a
// reset machine must be the machine as it was built, and run the program
// as a new machine does, whatever the run before it left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "sim/sim_pc.h"
#include "sim/temp_dir.h"
#include "startup/program.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

// What a vector points at; the entries of hooks are numbered through the
// whole test program, so their numbers are left out.
std::string Target(sim::SimPc& pc, uint8_t number) {
    std::string name = pc.DescribeAddress(pc.Vector(number));
    const std::string entry = "hook entry ";
    if (name.rfind(entry, 0) == 0) name.erase(entry.size(), name.find(' ', entry.size()) - entry.size());
    return name;
}

// What a test can see of a machine besides its memory, one fact a line.
std::string Facts(sim::SimPc& pc) {
    std::ostringstream out;
    out << "now " << pc.Now() << " next event " << pc.NextEventTime() << " scripted " << pc.HasScriptedEvents() << "\n";
    out << "processes " << pc.Processes().size() << " last " << pc.LastProcess().path << " psp " << pc.CurrentPsp()
        << " dta " << pc.Dta().segment << ":" << pc.Dta().offset << " open files " << pc.OpenFileCount() << "\n";
    out << "processor " << static_cast<int>(pc.processor()) << " tsc " << pc.TscHz() << " if " << pc.InterruptFlag()
        << " in DOS " << static_cast<int>(pc.InDos()) << " resident paragraphs " << pc.ResidentParagraphs() << "\n";
    out << "speaker " << pc.SpeakerLog().size() << " bells " << pc.BellLog().size() << " unclaimed writes "
        << pc.UnclaimedWrites().size() << " keys " << pc.KeyBuffer().size() << "\n";
    for (int n = 0; n < 256; ++n) {
        const auto number = static_cast<uint8_t>(n);
        out << "vector " << n << " " << Target(pc, number) << " ints " << pc.InterruptCount(number)
            << " DOS calls " << pc.DosCallCount(number) << "\n";
    }
    return out.str();
}

void ExpectSameMachine(sim::SimPc& expected, sim::SimPc& actual) {
    EXPECT_EQ(Facts(actual), Facts(expected));
    for (uint32_t linear = 0; linear < 0x100000; ++linear)
        ASSERT_EQ(actual.Peek8(linear), expected.Peek8(linear)) << "memory at " << std::hex << linear;
}

void WriteProgramFiles(sim::SimPc& pc) {
    pc.WriteFile("C:\\KOVRIN.KEY", test::ShippedKeyNames());
    pc.WriteFile("C:\\KOVRIN.INI", test::DefaultSettings());
}

void EmptyDrive(const std::string& root) {
    for (const auto& entry : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(entry.path());
}

// A start of the program, then a second of the machine running with a
// key pressed.
int StartAndRun(sim::SimPc& pc, Program& program, const std::string& tail) {
    const int code = pc.RunProcess("C:\\KOVRIN.EXE", tail, [&] { RunProgram(program); });
    pc.PressKey(0x1E61, 0x1E, pc.Now() + 100 * kMs);
    pc.RunUntil(pc.Now() + kSecond);
    return code;
}

// Leaves behind what a run can: a copy resident with its vectors hooked
// and its block kept, time gone by, a key, an event and faults still
// waiting, changed settings of the machine, and a program cut off part-way
// by a failure of the machine, its process still running with a file open.
void LeaveEverythingBehind(sim::SimPc& pc, Program& resident) {
    WriteProgramFiles(pc);
    StartAndRun(pc, resident, " -r");
    pc.PressKey(0x1E61, 0x1E, pc.Now() + 10 * kMs);
    pc.At(pc.Now() + 5 * kSecond, [] {});
    pc.FailDosCall(0x3D, 3, 5);
    pc.CriticalErrorOnDosCall(0x3C, 2, 0x15);
    pc.SetDiskFree(100);
    pc.SetFileAttributes("C:\\KOVRIN.INI", 0x01);
    pc.SetProcessor(sim::Processor::I386, 33'000'000);
    pc.SetDosTakesInterrupts(true);
    pc.SetDefaultCriticalErrorAnswer(3);
    pc.SetEnvironment({"X=1"});
    pc.SetProgramParagraphs(0x2000);
    pc.SetResidentParagraphs(0x0400);
    pc.costs().port = 7 * sim::kUs;
    pc.SetTimeLimit(pc.Now() + 100 * kMs);
    EXPECT_THROW(pc.RunProcess("C:\\OTHER.EXE", "", [&] {
        FileHandle handle;
        ASSERT_EQ(DosCreate("C:\\LEFT.TMP", handle), kDosOk);
        pc.SetInDos(1);
        pc.AdvanceBy(kSecond);
    }),
                 sim::SimFailure);
}

TEST(SimReset, IsTheMachineAsBuilt) {
    sim::TempDir usedDrive, newDrive;
    sim::SimPc pc(usedDrive.path());
    auto resident = std::make_unique<Program>();
    LeaveEverythingBehind(pc, *resident);
    sim::SimPc built(newDrive.path());
    pc.Reset();
    EXPECT_EQ(sim::SimPc::Current(), &pc);
    ExpectSameMachine(built, pc);
    // The drive stays mounted; only its files are the host's.
    EXPECT_TRUE(pc.FileExists("C:\\KOVRIN.INI"));
}

TEST(SimReset, RunsTheProgramAsANewMachine) {
    for (const char* tail : {"", " -r", " -u", " -x"}) {
        SCOPED_TRACE(tail);
        sim::TempDir usedDrive, newDrive;
        sim::SimPc pc(usedDrive.path());
        auto resident = std::make_unique<Program>();
        LeaveEverythingBehind(pc, *resident);
        // The platform works on the machine built or reset last.
        sim::SimPc built(newDrive.path());
        WriteProgramFiles(built);
        auto first = std::make_unique<Program>();
        const int code = StartAndRun(built, *first, tail);
        pc.Reset();
        EmptyDrive(usedDrive.path());
        WriteProgramFiles(pc);
        auto again = std::make_unique<Program>();
        EXPECT_EQ(StartAndRun(pc, *again, tail), code);
        EXPECT_EQ(pc.ScreenText(), built.ScreenText());
        EXPECT_EQ(pc.ListDirectory("C:\\"), built.ListDirectory("C:\\"));
        EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.INI"), built.ReadFile("C:\\KOVRIN.INI"));
        ExpectSameMachine(built, pc);
    }
}

}  // namespace
