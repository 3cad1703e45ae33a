/*
 * Runs small programs as DOS processes in the simulated PC and checks what DOS gives them and what
 * remains when they end. RunProcess builds the PSP and environment, runs the lambda as the
 * program's main and returns its exit code. DosExit and DosKeepResident do not return to the
 * lambda; they unwind to RunProcess, which frees the memory block or keeps it. Handlers belong to
 * the block of the PSP they were registered with, so a vector left pointing into memory that is
 * gone makes the next interrupt fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/command_line.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "platform/handlers.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/sim_pc.h"
#include "sim/temp_dir.h"
#include "startup/program.h"

namespace {

using sim::kMs;

TEST(SimProcess, PspCommandTailAndEnvironment) {
    sim::SimPc pc;
    pc.SetEnvironment({"PATH=C:\\DOS", "PROMPT=$P$G"});
    uint16_t psp = 0;
    int code = pc.RunProcess("C:\\KOVRIN\\KOVRIN.EXE", " -r  DELAY=5", [&] {
        psp = DosGetPsp();
        EXPECT_EQ(DosGetDta(), (FarPtr{psp, kPspCommandTail}));
        // The top of memory is the first paragraph behind the program's block.
        EXPECT_EQ(ReadFar16(FarPtr{psp, kPspTopOfMemory}), psp + pc.BlockParagraphs(psp));
        // The length counts the leading space but not the closing carriage return: 5 characters up
        // to DELAY, then 7.
        EXPECT_EQ(ReadFar8(FarPtr{psp, kPspCommandTail}), 12);
        EXPECT_EQ(pc.PeekText(FarPtr{psp, 0x81}, 12), " -r  DELAY=5");
        EXPECT_EQ(ReadFar8(FarPtr{psp, 0x81 + 12}), 0x0D);
        uint16_t env = ReadFar16(FarPtr{psp, kPspEnvironment});
        EXPECT_EQ(pc.PeekText(FarPtr{env, 0}), "PATH=C:\\DOS");
        // Each of the two strings has 11 characters and a zero, so the second starts at 12 and the
        // list ends with an empty string at 24. A word with the value 1 and the program's path
        // follow.
        EXPECT_EQ(pc.PeekText(FarPtr{env, 12}), "PROMPT=$P$G");
        EXPECT_EQ(ReadFar8(FarPtr{env, 24}), 0);
        EXPECT_EQ(ReadFar16(FarPtr{env, 25}), 1);
        EXPECT_EQ(pc.PeekText(FarPtr{env, 27}), "C:\\KOVRIN\\KOVRIN.EXE");
        // The product's command-line reader agrees.
        char text[40];
        // The two spaces in the tail separate only once, and the program's path is argument 0 but
        // is not counted.
        EXPECT_EQ(ArgumentCount(psp), 2);
        GetArgument(psp, 0, text, sizeof text);
        EXPECT_STREQ(text, "C:\\KOVRIN\\KOVRIN.EXE");
        GetArgument(psp, 2, text, sizeof text);
        EXPECT_STREQ(text, "DELAY=5");
        DosExit(3);
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(DosGetPsp(), pc.ShellPsp());
    EXPECT_FALSE(pc.BlockLive(psp));
    EXPECT_TRUE(pc.LastProcess().ended);
    EXPECT_FALSE(pc.LastProcess().resident);
}

// RunProgram is built without exceptions: the end of the program still
// unwinds through it to the harness.
TEST(SimProcess, ExitUnwindsThroughProductCode) {
    // The directory is declared before the machine that mounts it, so it is destroyed after it.
    sim::TempDir dir;
    sim::SimPc pc(dir.path());
    auto program = std::make_unique<Program>();
    EXPECT_EQ(pc.RunProcess("C:\\KOVRIN.EXE", "", [&] { RunProgram(*program); }), 0);
    EXPECT_TRUE(pc.LastProcess().ended);
    EXPECT_FALSE(pc.LastProcess().returnedWithoutExit);
}

TEST(SimProcess, ResidentProgramKeepsItsHooksWhileAnotherRuns) {
    sim::SimPc pc;
    int ticks = 0;
    uint16_t residentPsp = 0;
    FarPtr oldTimer = GetVector(0x08);
    int code = pc.RunProcess("C:\\TSR.EXE", "", [&] {
        residentPsp = DosGetPsp();
        FarPtr previous = GetVector(0x08);
        SetVector(0x08, pc.RegisterHandler(
                            [&, previous] {
                                ++ticks;
                                CallInterrupt(previous);
                            },
                            residentPsp, "timer hook"));
        // Top of memory minus PSP is the whole block in paragraphs, so the hook's entry stays
        // inside live memory.
        DosKeepResident(0, static_cast<uint16_t>(ReadFar16(FarPtr{residentPsp, kPspTopOfMemory}) - residentPsp));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(pc.LastProcess().resident);
    EXPECT_TRUE(pc.BlockLive(residentPsp));
    pc.RunUntil(200 * kMs);
    EXPECT_EQ(ticks, 3);
    // A second program runs and frees the resident one, as a removal does.
    pc.RunProcess("C:\\OTHER.EXE", "", [&] {
        // The vector has to be put back before the block is freed, or the next tick would jump
        // into freed memory. Freeing the block again gives error 9, invalid memory block.
        SetVector(0x08, oldTimer);
        EXPECT_EQ(DosFreeBlock(residentPsp), kDosOk);
        EXPECT_EQ(DosFreeBlock(residentPsp), 9);
        DosExit(0);
    });
    EXPECT_TRUE(pc.ProcessByPsp(residentPsp)->released);
    pc.RunUntil(400 * kMs);
    EXPECT_EQ(ticks, 3);
}

TEST(SimProcess, KeepingTooLittleMemoryPoisonsTheRest) {
    sim::SimPc pc;
    FarPtr hook{0, 0};
    pc.RunProcess("C:\\TSR.EXE", "", [&] {
        for (int i = 0; i < 40; ++i) hook = pc.RegisterHandler([] {}, DosGetPsp());
        SetVector(0x1C, hook);
        // 0x20 paragraphs are 512 bytes. The vector holds the last of the forty entries, which
        // lies above that, so the first tick fails.
        DosKeepResident(0, 0x20);
    });
    EXPECT_THROW(pc.RunUntil(100 * kMs), sim::SimFailure);
}

TEST(SimProcess, KeepResidentImageKeepsOnlyTheResidentPart) {
    sim::SimPc pc;
    // KeepResidentImage takes the size to keep from this setting and its exit code from its
    // argument.
    pc.SetResidentParagraphs(0x300);
    uint16_t psp = 0;
    EXPECT_EQ(pc.RunProcess("C:\\TSR.EXE", "", [&] {
        psp = DosGetPsp();
        KeepResidentImage(3);
    }), 3);
    EXPECT_TRUE(pc.LastProcess().resident);
    EXPECT_EQ(pc.BlockParagraphs(psp), 0x300);
    EXPECT_EQ(ReadFar16(FarPtr{psp, kPspTopOfMemory}), psp + 0x300);
}

TEST(SimProcess, ReturningMainCountsAsExitZero) {
    sim::SimPc pc;
    EXPECT_EQ(pc.RunProcess("C:\\A.EXE", "", [] {}), 0);
    EXPECT_TRUE(pc.LastProcess().returnedWithoutExit);
}

TEST(SimProcess, ExitWithAnotherPspCurrentFails) {
    sim::SimPc pc;
    EXPECT_THROW(pc.RunProcess("C:\\A.EXE", "",
                               [&] {
                                   // DosExit ends the process whose PSP is current, which would
                                   // now be the shell.
                                   DosSetPsp(pc.ShellPsp());
                                   DosExit(0);
                               }),
                 sim::SimFailure);
}

TEST(SimProcess, BreakFlagIsPerProcess) {
    sim::SimPc pc;
    FarPtr first{0, 0};
    pc.RunProcess("C:\\A.EXE", "", [&] {
        first = BreakHandlerAddress();
        // The first program stays in memory, so the second gets another block and
        // BreakHandlerAddress gives another address there. The break must mark only the process
        // whose handler the vector holds.
        DosKeepResident(0, 0x1010);
    });
    pc.RunProcess("C:\\B.EXE", "", [&] {
        SetVector(0x1B, BreakHandlerAddress());
        EXPECT_NE(BreakHandlerAddress(), first);
        pc.CtrlBreakAt(pc.Now() + 1 * kMs);
        pc.RunUntil(pc.Now() + 30 * kMs);
        EXPECT_TRUE(BreakPending());
        DosExit(0);
    });
    EXPECT_FALSE(pc.Processes()[1].breakPending);
    EXPECT_TRUE(pc.Processes()[2].breakPending);
}

TEST(SimProcess, DefaultCtrlCEndsTheForegroundProgramAtItsNextDosCall) {
    sim::SimPc pc;
    int code = pc.RunProcess("C:\\A.EXE", "", [&] {
        // The key press alone does not end the program: RunUntil returns, and the following DOS
        // call sees the break and never comes back.
        pc.CtrlBreakAt(pc.Now() + 1 * kMs);
        pc.RunUntil(pc.Now() + 30 * kMs);
        char path[64];
        DosCurrentDirectory(0, path);
        ADD_FAILURE() << "still running";
        DosExit(9);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
