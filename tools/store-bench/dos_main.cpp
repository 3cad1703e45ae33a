// STBENCH.EXE: time-stamp-counter counts of a lookup in a command index of
// 1000 lines (its first and its last code, and a code it lacks) and of
// loading a command file of 1000 steps, in the DOS build, with what one DOS
// open and close and one 512-byte read cost beside them. Under DOSBox with
// cycles=fixed N the counter runs at N x 1000 Hz, so the counts approximate
// emulated instructions. Writes STBENCH.TXT and the screen; the key names
// are read from STBENCH.KEY beside the program.
#include "config/file_names.h"
#include "config/text_file.h"
#include "platform/bios.h"
#include "platform/command_line.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/dos_context.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "tools/bench-common/fewest_counts.h"
#include "tools/bench-common/report.h"
#include "tools/store-bench/store_files.h"

namespace {

constexpr int kRuns = 5;

Program program;
char report[400];

void ReportLine(const char* name, uint32_t counts, bool ok) {
    AppendText(report, sizeof report, name);
    AppendChar(report, sizeof report, ' ');
    AppendUnsigned(report, sizeof report, counts);
    AppendText(report, sizeof report, ok ? " ok\r\n" : " FAILED\r\n");
}

// What DOS itself costs per call here: opening and closing the index, and
// one read of a text file's buffer from it.
void MeasureDosCalls(uint32_t empty) {
    char index[kFileNameMax + 1];
    MakeProgramFileName(program.ExePath, "lst", index);
    bool ok = true;
    const uint32_t openClose = FewestCounts(kRuns, [&] {
        FileHandle handle = 0;
        if (DosOpen(index, OpenMode::Read, handle) != kDosOk) ok = false;
        else DosClose(handle);
    });
    ReportLine("dos-open-close", openClose - empty, ok);
    FileHandle handle = 0;
    ok = DosOpen(index, OpenMode::Read, handle) == kDosOk;
    uint8_t* buffer = program.commandWork.file.buffer;
    const uint32_t read = FewestCounts(kRuns, [&] {
        uint16_t done = 0;
        if (DosRead(handle, buffer, kTextBufferSize, done) != kDosOk || done != kTextBufferSize) ok = false;
    });
    if (ok) DosClose(handle);
    ReportLine("dos-read-512", read - empty, ok);
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    Program& p = program;
    p.dos.ProgramPsp = GetPsp();
    p.dos.ProgramDta = GetDta();
    GetArgument(p.dos.ProgramPsp, 0, p.ExePath, sizeof p.ExePath);
    report[0] = 0;
    const char* failure = "";
    uint8_t exitCode = 0;
    if (!PrepareStoreBench(p, failure)) {
        AppendText(report, sizeof report, "setup failed: ");
        AppendText(report, sizeof report, failure);
        AppendText(report, sizeof report, "\r\n");
        exitCode = 1;
    } else {
        const uint32_t empty = FewestCounts(kRuns, [] {});
        for (int which = 0; which < kStoreCases; ++which) {
            bool ok = true;
            const uint32_t counts = FewestCounts(kRuns, [&] { ok = RunStoreCase(p, which) && ok; });
            ReportLine(StoreCaseName(which), counts - empty, ok);
            if (!ok) exitCode = 1;
        }
        MeasureDosCalls(empty);
    }
    ReportAndExit("STBENCH.TXT", report, exitCode);
}
