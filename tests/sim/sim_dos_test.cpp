/*
 * Tests the simulated DOS file, directory, search and process calls against a temporary host
 * directory that serves as drive C:. Files are prepared and inspected through the SimPc, while the
 * behaviour under test goes through the Dos calls, so the two views check each other. Handles
 * depend on the current PSP, search state on the current DTA, and interrupts on the virtual clock;
 * several tests switch one of these and must put it back. Later tests inject errors and let timer
 * interrupts arrive during a DOS call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/far.h"
#include "platform/handlers.h"
#include "platform/vectors.h"
#include "sim/sim_pc.h"
#include "sim/temp_dir.h"

namespace {

using sim::kMs;

class SimDos : public ::testing::Test {
protected:
    // Must be declared before pc: pc is built from its path, and members are destroyed in reverse
    // order, so the machine goes before its directory.
    sim::TempDir dir;
    sim::SimPc pc{dir.path()};

    std::string ReadAll(const char* path) {
        FileHandle h = 0;
        EXPECT_EQ(DosOpen(path, OpenMode::Read, h), kDosOk);
        std::string text;
        // Deliberately small, so that longer files need several reads. An 11-byte file comes as 7
        // and then 4, and the short read ends the loop; a length that is a multiple of 7 ends with
        // a read of 0 bytes.
        char buffer[7];
        uint16_t done = 0;
        do {
            EXPECT_EQ(DosRead(h, buffer, sizeof buffer, done), kDosOk);
            text.append(buffer, done);
        } while (done == sizeof buffer);
        EXPECT_EQ(DosClose(h), kDosOk);
        return text;
    }
    // Returns the result of the write, or of the create if that failed, in which case *written is
    // left unchanged. The length passes through 16 bits, so text must be shorter than 64 KB.
    DosResult WriteAll(const char* path, const std::string& text, uint16_t* written = nullptr) {
        FileHandle h = 0;
        DosResult r = DosCreate(path, h);
        if (r != kDosOk) return r;
        uint16_t done = 0;
        r = DosWrite(h, text.data(), static_cast<uint16_t>(text.size()), done);
        if (written) *written = done;
        EXPECT_EQ(DosClose(h), kDosOk);
        return r;
    }
    std::vector<std::string> Find(const char* pattern, uint8_t attributes) {
        std::vector<std::string> names;
        // Any error ends the loop, so a missing directory gives the same empty list as a pattern
        // without matches.
        for (DosResult r = DosFindFirst(pattern, attributes); r == kDosOk; r = DosFindNext())
            names.push_back(pc.PeekText(FarAdd(DosGetDta(), kDtaFileName)));
        return names;
    }
};

TEST_F(SimDos, CreatedNamesAreUpperCase83AndLookupIgnoresCase) {
    EXPECT_EQ(WriteAll("c:\\kovrin.ini", "A=1\r\nB=2\r\n\x1A"), kDosOk);
    EXPECT_EQ(pc.ListDirectory("C:\\"), std::vector<std::string>{"KOVRIN.INI"});
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/KOVRIN.INI"));
    EXPECT_EQ(ReadAll("C:\\Kovrin.Ini"), "A=1\r\nB=2\r\n\x1A");  // bytes untouched
    // Over-long parts are cut as DOS cuts them.
    EXPECT_EQ(WriteAll("verylongname.text", "x"), kDosOk);
    // The name is cut to eight characters and the extension to three.
    EXPECT_TRUE(pc.FileExists("C:\\VERYLONG.TEX"));
    // A host file in lower case is found too.
    pc.WriteFile("C:\\CMD\\x", "");
    // Renamed directly on the host, since names created through the simulated DOS come out in
    // upper case.
    std::filesystem::rename(pc.HostPath("C:\\CMD\\X"), dir.path() + "/CMD/lower.cmd");
    EXPECT_EQ(ReadAll("C:\\CMD\\LOWER.CMD"), "");
}

TEST_F(SimDos, ErrorCodes) {
    pc.WriteFile("C:\\RO.TXT", "r");
    pc.SetFileAttributes("C:\\RO.TXT", 0x01);
    pc.MakeDirectory("C:\\SUB");
    FileHandle h = 0;
    uint16_t done = 0;
    // The calls run in order while the array is being initialised, so each entry sees what the
    // earlier ones left behind. A literal 6 is the DOS code for an invalid handle.
    struct Case {
        const char* what;
        DosResult result;
        DosResult expected;
    } cases[] = {
        {"open missing file", DosOpen("C:\\NONE.TXT", OpenMode::Read, h), kDosFileNotFound},
        {"open in missing dir", DosOpen("C:\\NODIR\\A.TXT", OpenMode::Read, h), kDosPathNotFound},
        {"open on another drive", DosOpen("D:\\A.TXT", OpenMode::Read, h), kDosPathNotFound},
        {"create in missing dir", DosCreate("C:\\NODIR\\A.TXT", h), kDosPathNotFound},
        {"open read-only for write", DosOpen("C:\\RO.TXT", OpenMode::Write, h), kDosAccessDenied},
        {"create over read-only", DosCreate("C:\\RO.TXT", h), kDosAccessDenied},
        {"delete read-only", DosDelete("C:\\RO.TXT"), kDosAccessDenied},
        {"open a directory", DosOpen("C:\\SUB", OpenMode::Read, h), kDosAccessDenied},
        {"create over a directory", DosCreate("C:\\SUB", h), kDosAccessDenied},
        {"delete missing", DosDelete("C:\\NONE.TXT"), kDosFileNotFound},
        {"rename missing", DosRename("C:\\NONE.TXT", "C:\\NEW.TXT"), kDosFileNotFound},
        {"rename onto existing", DosRename("C:\\RO.TXT", "C:\\SUB"), kDosAccessDenied},
        {"close a handle never opened", DosClose(12), 6},
        {"read a handle out of range", DosRead(99, nullptr, 0, done), 6},
        {"mkdir existing", DosMakeDirectory("C:\\SUB"), kDosAccessDenied},
        {"chdir missing", DosChangeDirectory("C:\\NODIR"), kDosPathNotFound},
        {"find in missing dir", DosFindFirst("C:\\NODIR\\*.*", 0), kDosPathNotFound},
        {"find no match", DosFindFirst("C:\\*.XYZ", 0), kDosNoMoreFiles},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // The refused create must not have truncated the file.
    EXPECT_EQ(ReadAll("C:\\RO.TXT"), "r");
    // An open or create that wrongly succeeded above would leave its handle open and show up here.
    EXPECT_EQ(pc.OpenFileCount(), 0);
}

TEST_F(SimDos, RenameMovesAndRefusesAnExistingTarget) {
    pc.WriteFile("C:\\A.TXT", "a");
    pc.WriteFile("C:\\B.TXT", "b");
    pc.MakeDirectory("C:\\SUB");
    // The target differs from B.TXT in case alone and still counts as existing.
    EXPECT_EQ(DosRename("C:\\A.TXT", "C:\\b.txt"), kDosAccessDenied);
    EXPECT_EQ(pc.ReadFile("C:\\B.TXT"), "b");
    // A rename to another directory on the same drive moves the file.
    EXPECT_EQ(DosRename("C:\\A.TXT", "C:\\SUB\\C.TXT"), kDosOk);
    EXPECT_FALSE(pc.FileExists("C:\\A.TXT"));
    EXPECT_EQ(pc.ReadFile("C:\\SUB\\C.TXT"), "a");
}

TEST_F(SimDos, TooManyOpenFiles) {
    pc.WriteFile("C:\\A.TXT", "a");
    std::vector<FileHandle> handles;
    FileHandle h = 0;
    DosResult r;
    while ((r = DosOpen("C:\\A.TXT", OpenMode::Read, h)) == kDosOk) handles.push_back(h);
    // 4 is the DOS code for too many open files.
    EXPECT_EQ(r, 4);
    EXPECT_EQ(handles.size(), 15u);  // 20 handles, 5 standard ones
    // Handles 0 to 4 are the standard ones, so 5 is the first free.
    EXPECT_EQ(handles.front(), 5);
    for (FileHandle each : handles) EXPECT_EQ(DosClose(each), kDosOk);
}

TEST_F(SimDos, HandlesBelongToThePspThatOpenedThem) {
    pc.WriteFile("C:\\A.TXT", "abc");
    FileHandle h = 0;
    ASSERT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosOk);
    pc.RunProcess("C:\\P.EXE", "", [&] {
        char c;
        uint16_t done;
        // The same number is looked up in the child's own handle table, where it is not open.
        EXPECT_EQ(DosRead(h, &c, 1, done), 6);
        uint16_t own = DosGetPsp();
        // Making the shell's PSP current gives access to its handles, as a resident program does
        // when it runs on top of another process.
        DosSetPsp(pc.ShellPsp());
        EXPECT_EQ(DosRead(h, &c, 1, done), kDosOk);
        EXPECT_EQ(c, 'a');
        // Needed before DosExit, which ends the process whose PSP is current.
        DosSetPsp(own);
        DosExit(0);
    });
    // The end of the child left the shell's handle open.
    EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(SimDos, AppendAfterSeekEndAndTruncateByEmptyWrite) {
    pc.WriteFile("C:\\LOG.TXT", "one\r\n");
    FileHandle h = 0;
    uint16_t done = 0;
    ASSERT_EQ(DosOpen("C:\\LOG.TXT", OpenMode::ReadWrite, h), kDosOk);
    uint32_t length = 0;
    // Moves to the end and reports the length, so the next write appends.
    EXPECT_EQ(DosSeekEnd(h, length), kDosOk);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(DosWrite(h, "two\r\n", 5, done), kDosOk);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\LOG.TXT"), "one\r\ntwo\r\n");
    // Opening for writing keeps the old contents and starts at offset 0; it is the empty write
    // below that shortens the file.
    ASSERT_EQ(DosOpen("C:\\LOG.TXT", OpenMode::Write, h), kDosOk);
    EXPECT_EQ(DosWrite(h, "ON", 2, done), kDosOk);
    // A write of zero bytes cuts the file at the current position, here 2, which leaves "ON".
    EXPECT_EQ(DosWrite(h, "", 0, done), kDosOk);
    char c;
    EXPECT_EQ(DosRead(h, &c, 1, done), kDosAccessDenied);  // opened for writing only
    EXPECT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\LOG.TXT"), "ON");
    ASSERT_EQ(DosOpen("C:\\LOG.TXT", OpenMode::Write, h), kDosOk);
    // With the position at 1, the empty write keeps a single byte.
    EXPECT_EQ(DosSeekStart(h, 1), kDosOk);
    EXPECT_EQ(DosWrite(h, "", 0, done), kDosOk);
    EXPECT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(pc.ReadFile("C:\\LOG.TXT"), "O");
}

TEST_F(SimDos, FindFirstNextFiltersByAttribute) {
    pc.WriteFile("C:\\CMD\\B.CMD", "bb");
    pc.WriteFile("C:\\CMD\\A.CMD", "a");
    pc.WriteFile("C:\\CMD\\H.CMD", "");
    pc.WriteFile("C:\\CMD\\S.CMD", "");
    pc.WriteFile("C:\\CMD\\R.CMD", "");
    pc.WriteFile("C:\\CMD\\NOTE.TXT", "");
    pc.MakeDirectory("C:\\CMD\\DIR.CMD");
    pc.SetFileAttributes("C:\\CMD\\H.CMD", 0x02);
    pc.SetFileAttributes("C:\\CMD\\S.CMD", 0x04);
    pc.SetFileAttributes("C:\\CMD\\R.CMD", 0x01);
    using V = std::vector<std::string>;
    // Read-only files are found without asking; hidden, system and directory entries need their
    // attribute bit in the search.
    EXPECT_EQ(Find("C:\\CMD\\*.CMD", kAttributeNormal), (V{"A.CMD", "B.CMD", "R.CMD"}));
    // The bit adds hidden files to the normal ones rather than selecting them alone.
    EXPECT_EQ(Find("C:\\CMD\\*.CMD", 0x02), (V{"A.CMD", "B.CMD", "H.CMD", "R.CMD"}));
    // Directories join in, with the dot entries of a subdirectory, while H.CMD and S.CMD stay out.
    EXPECT_EQ(Find("C:\\CMD\\*.*", 0x10), (V{".", "..", "A.CMD", "B.CMD", "DIR.CMD", "NOTE.TXT", "R.CMD"}));
    EXPECT_EQ(Find("C:\\CMD\\?.CMD", 0x06), (V{"A.CMD", "B.CMD", "H.CMD", "R.CMD", "S.CMD"}));
    // The root has no dot entries.
    EXPECT_EQ(Find("C:\\*", 0x10), (V{"CMD"}));
    // The result layout in the DTA.
    ASSERT_EQ(DosFindFirst("C:\\CMD\\B.*", 0), kDosOk);
    FarPtr dta = DosGetDta();
    // 0x20 is the archive bit, which a newly written file carries.
    EXPECT_EQ(ReadFar8(FarAdd(dta, kDtaAttribute)), 0x20);
    // Offset 1Ah holds the 32-bit file size, 2 for "bb".
    EXPECT_EQ(ReadFar32(FarAdd(dta, 0x1A)), 2u);
    EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
    // Asking again after the end is harmless and gives the same answer.
    EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
}

TEST_F(SimDos, SearchStateLivesInTheDta) {
    pc.WriteFile("C:\\A.CMD", "");
    pc.WriteFile("C:\\B.CMD", "");
    pc.WriteFile("C:\\X.TXT", "");
    FarPtr first = DosGetDta();
    // A search record takes 43 bytes, so one at C0h ends at EAh, inside the PSP and clear of one
    // at the usual 80h.
    FarPtr second = FarPtr{pc.ShellPsp(), 0xC0};
    ASSERT_EQ(DosFindFirst("C:\\*.CMD", 0), kDosOk);
    DosSetDta(second);
    ASSERT_EQ(DosFindFirst("C:\\*.TXT", 0), kDosOk);
    DosSetDta(first);
    // Continues the *.CMD search although another search was started since, because its state
    // stayed in the first DTA.
    ASSERT_EQ(DosFindNext(), kDosOk);
    EXPECT_EQ(pc.PeekText(FarAdd(first, kDtaFileName)), "B.CMD");
    DosSetDta(second);
    EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
}

TEST_F(SimDos, DirectoriesAndDrives) {
    char path[64];
    // Drives count from 0 = A: here, so 2 is C:.
    EXPECT_EQ(DosCurrentDrive(), 2);
    EXPECT_EQ(DosMakeDirectory("C:\\KOV"), kDosOk);
    EXPECT_EQ(DosMakeDirectory("kov\\cmd"), kDosOk);
    EXPECT_EQ(DosChangeDirectory("C:\\KOV\\CMD"), kDosOk);
    // This call counts differently: 0 is the current drive, 3 is C: and 4 is D:. The path comes
    // back without drive letter or leading backslash.
    EXPECT_EQ(DosCurrentDirectory(0, path), kDosOk);
    EXPECT_STREQ(path, "KOV\\CMD");
    EXPECT_EQ(WriteAll("A.CMD", "x"), kDosOk);
    EXPECT_TRUE(pc.FileExists("C:\\KOV\\CMD\\A.CMD"));
    EXPECT_EQ(DosChangeDirectory(".."), kDosOk);
    EXPECT_EQ(DosCurrentDirectory(3, path), kDosOk);
    EXPECT_STREQ(path, "KOV");
    EXPECT_EQ(DosCurrentDirectory(4, path), 15);  // no drive D:
    // Selecting 3, the missing D:, leaves C: current.
    DosSelectDrive(3);
    EXPECT_EQ(DosCurrentDrive(), 2);
    EXPECT_EQ(DosChangeDirectory("\\"), kDosOk);
    EXPECT_EQ(DosCurrentDirectory(0, path), kDosOk);
    EXPECT_STREQ(path, "");
}

TEST_F(SimDos, DiskFullGivesAShortWrite) {
    pc.SetDiskFree(10);
    uint16_t done = 0;
    // Uses 8 of the 10 free bytes, so 2 of the next 6 fit. The result is still kDosOk: a caller
    // must compare the count to notice a full disk.
    EXPECT_EQ(WriteAll("C:\\A.TXT", "12345678", &done), kDosOk);
    EXPECT_EQ(done, 8);
    EXPECT_EQ(WriteAll("C:\\B.TXT", "abcdef", &done), kDosOk);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(pc.ReadFile("C:\\B.TXT"), "ab");
    // Creating over a file gives its space back.
    EXPECT_EQ(WriteAll("C:\\B.TXT", "xyz", &done), kDosOk);
    // Truncating the old B.TXT freed its 2 bytes, and they are used up again.
    EXPECT_EQ(done, 2);
    // With an error code given, running out of space reports that code, although the byte that
    // fits is still written.
    pc.SetDiskFree(1, kDosWriteFault);
    EXPECT_EQ(WriteAll("C:\\C.TXT", "abc", &done), kDosWriteFault);
    EXPECT_EQ(done, 1);
}

TEST_F(SimDos, InjectedFailureHitsTheNthCall) {
    pc.WriteFile("C:\\A.TXT", "a");
    // Counts calls of function 3Dh from here on and fails the second one alone; the third open
    // succeeds again.
    pc.FailDosCall(0x3D, 2, kDosAccessDenied);
    FileHandle h = 0;
    EXPECT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosOk);
    EXPECT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosAccessDenied);
    EXPECT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosOk);
    EXPECT_EQ(DosClose(h), kDosOk);
}

TEST_F(SimDos, CriticalErrorAnsweredByTheFailingHandler) {
    pc.WriteFile("C:\\A.TXT", "a");
    pc.RunProcess("C:\\P.EXE", "", [&] {
        FarPtr old = GetVector(0x24);
        // This handler answers "fail", so the open returns an error to the program instead of
        // ending it.
        SetVector(0x24, FailingCriticalErrorHandlerAddress());
        pc.CriticalErrorOnDosCall(0x3D, 1, kDosWriteFault);
        FileHandle h = 0;
        EXPECT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosWriteFault);
        SetVector(0x24, old);
        DosExit(0);
    });
    EXPECT_EQ(pc.InterruptCount(0x24), 1u);
}

TEST_F(SimDos, CriticalErrorAbortInsideAnInterruptFails) {
    pc.WriteFile("C:\\A.TXT", "a");
    // Vector 24h keeps its initial handler here, and the failing open runs inside the timer hook.
    // The abort cannot end a process from there, so SimFailure comes out of RunUntil.
    SetVector(0x1C, pc.RegisterHandler(
                        [] {
                            FileHandle h = 0;
                            DosOpen("C:\\A.TXT", OpenMode::Read, h);
                        },
                        pc.ShellPsp()));
    pc.CriticalErrorOnDosCall(0x3D, 1, kDosWriteFault);
    EXPECT_THROW(pc.RunUntil(100 * kMs), sim::SimFailure);
}

TEST_F(SimDos, InDosIsSetDuringACallAndInterruptsCanComePartWay) {
    pc.WriteFile("C:\\A.TXT", "a");
    std::vector<int> inDosAtTick;
    FarPtr previous = GetVector(0x08);
    SetVector(0x08, pc.RegisterHandler(
                        [&] {
                            // Sampled before chaining, so the value is the one at the moment the
                            // tick arrives.
                            inDosAtTick.push_back(pc.InDos());
                            CallInterrupt(previous);
                        },
                        pc.ShellPsp()));
    // Ticks are about 54.9 ms apart: the open covers 0 to 60 ms and the close about 60 to 120 ms,
    // so one tick falls in each.
    pc.costs().dos = 60 * kMs;  // one DOS call spans a tick
    FileHandle h = 0;
    ASSERT_EQ(DosOpen("C:\\A.TXT", OpenMode::Read, h), kDosOk);
    EXPECT_EQ(inDosAtTick, std::vector<int>{0});  // delivered after the call
    // From here a tick may be delivered in the middle of a call, where it sees InDOS at 1.
    pc.SetDosTakesInterrupts(true);
    ASSERT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(inDosAtTick, (std::vector<int>{0, 1}));
    EXPECT_EQ(pc.InDos(), 0);
}

TEST_F(SimDos, ReenteringDosFromAnInterruptFails) {
    pc.WriteFile("C:\\A.TXT", "a");
    SetVector(0x1C, pc.RegisterHandler(
                        [] {
                            FileHandle h = 0;
                            DosOpen("C:\\A.TXT", OpenMode::Read, h);
                        },
                        pc.ShellPsp()));
    pc.costs().dos = 60 * kMs;
    // Without this the tick would wait for the end of the call, and the open in the hook would not
    // be a re-entry.
    pc.SetDosTakesInterrupts(true);
    FileHandle h = 0;
    EXPECT_THROW(DosOpen("C:\\A.TXT", OpenMode::Read, h), sim::SimFailure);
}

TEST_F(SimDos, InDosAndCriticalErrorAddresses) {
    FarPtr inDos = DosInDosAddress();
    FarPtr critical{0, 0};
    ASSERT_TRUE(DosCriticalErrorAddress(critical));
    // The critical error flag is the byte just before InDOS. Linear addresses are compared because
    // different segment and offset pairs can name the same byte.
    EXPECT_EQ(sim::SimPc::Linear(critical) + 1, sim::SimPc::Linear(inDos));
    // Raises the flag between 10 and 20 ms without a DOS call running, so the checks fall inside
    // and after the window.
    pc.InDosWindow(10 * kMs, 20 * kMs);
    pc.RunUntil(15 * kMs);
    EXPECT_EQ(ReadFar8(inDos), 1);
    pc.RunUntil(25 * kMs);
    EXPECT_EQ(ReadFar8(inDos), 0);
    pc.SetCriticalErrorFlagAvailable(false);
    EXPECT_FALSE(DosCriticalErrorAddress(critical));
}

TEST_F(SimDos, TimeOfDayFollowsTheTickCount) {
    // This is 842400 + 9360 = 851760 ticks, which at 18.2065 a second is about 12:59:43.
    pc.SetTickCount(18 * 3600 * 13 + 3600 * 13 / 5);  // about 13:00
    TimeOfDay t = DosTimeOfDay();
    // CX holds the hour in its high byte and the minute in its low byte.
    EXPECT_EQ(t.cx >> 8, 12);  // 18.2 ticks a second, so a little before 13:00
    pc.SetTickCount(0);
    EXPECT_EQ(DosTimeOfDay().cx, 0);
}

}  // namespace
