// SCRDUMP.EXE: writes the text screen of page 0 (B800:0000, 80 x 25
// character and attribute pairs, 4000 bytes) to SCREEN.BIN, or to the file
// named by its first argument, so a host test can read what a user sees.
#include "platform/dos.h"
#include "platform/far.h"

extern "C" uint16_t kovrin_psp_segment;  // set by the entry stub

namespace {
struct Dump {
    uint8_t cells[4000];
    char name[128];
};
Dump dump;
}  // namespace

extern "C" [[noreturn]] void KovrinMain() {

    uint16_t psp = kovrin_psp_segment;
    uint8_t length = ReadFar8(FarPtr{psp, kPspCommandTail});
    uint8_t n = 0;
    for (uint8_t i = 0; i < length && n + 1u < sizeof dump.name; ++i) {
        char c = static_cast<char>(ReadFar8(FarPtr{psp, static_cast<uint16_t>(kPspCommandTail + 1 + i)}));
        if (c == ' ' || c == '\t') {
            if (n > 0) break;
            continue;
        }
        if (c == '\r') break;
        dump.name[n++] = c;
    }
    dump.name[n] = 0;
    const char* name = n > 0 ? dump.name : "SCREEN.BIN";

    CopyFromFar(dump.cells, FarPtr{0xB800, 0}, sizeof dump.cells);
    FileHandle file;
    if (DosCreate(name, file) != kDosOk) DosExit(1);
    uint16_t done;
    DosResult result = DosWrite(file, dump.cells, sizeof dump.cells, done);
    DosClose(file);
    DosExit(result == kDosOk && done == sizeof dump.cells ? 0 : 1);
}
