// MS-DOS services (interrupt 21h). File and directory operations return the
// DOS error code as their result: 0 on success.
#pragma once
#include "platform/far.h"

typedef uint16_t DosResult;
typedef uint16_t FileHandle;

// DOS error codes the program tests or reports.
constexpr DosResult kDosOk = 0;
constexpr DosResult kDosFileNotFound = 2;
constexpr DosResult kDosPathNotFound = 3;
constexpr DosResult kDosAccessDenied = 5;
constexpr DosResult kDosNoMoreFiles = 18;
constexpr DosResult kDosWriteFault = 29;

enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// Paths are zero-terminated texts in the program's own segment.
DosResult DosOpen(const char* path, OpenMode mode, FileHandle& handle);  // 3Dh
DosResult DosCreate(const char* path, FileHandle& handle);               // 3Ch, truncates
DosResult DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done);          // 3Fh
DosResult DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done);   // 40h
DosResult DosSeekEnd(FileHandle handle, uint32_t& length);                // 4202h; the file's length
DosResult DosSeekStart(FileHandle handle, uint32_t position);             // 4200h
DosResult DosClose(FileHandle handle);                                    // 3Eh
DosResult DosDelete(const char* path);                                    // 41h
DosResult DosRename(const char* from, const char* to);                    // 56h, fails when `to` exists

// Find first/next (4Eh/4Fh) write their result into the current DTA.
constexpr uint8_t kAttributeNormal = 0x00;
DosResult DosFindFirst(const char* pattern, uint8_t attributes);
DosResult DosFindNext();
// Offsets of a find result in the DTA.
constexpr uint16_t kDtaAttribute = 0x15;
constexpr uint16_t kDtaFileName = 0x1E;  // 13 bytes, zero-terminated

// Drives (0 = A:) and directories.
uint8_t DosCurrentDrive();                                 // 19h
void DosSelectDrive(uint8_t drive);                        // 0Eh
DosResult DosCurrentDirectory(uint8_t drive, char* path);  // 47h; 64 bytes, no leading backslash; drive 0 = current
DosResult DosChangeDirectory(const char* path);            // 3Bh
DosResult DosMakeDirectory(const char* path);              // 39h

// Process context.
uint16_t DosGetPsp();              // 62h
void DosSetPsp(uint16_t segment);  // 50h
FarPtr DosGetDta();                // 2Fh
void DosSetDta(FarPtr dta);        // 1Ah
FarPtr DosInDosAddress();          // 34h
// The critical-error flag (5D06h); false when DOS does not provide it.
bool DosCriticalErrorAddress(FarPtr& address);

// Memory and ending.
DosResult DosFreeBlock(uint16_t segment);                     // 49h
[[noreturn]] void DosKeepResident(uint8_t exitCode, uint16_t paragraphs);  // 31h
[[noreturn]] void DosExit(uint8_t exitCode);                  // 4Ch
// Terminates and stays resident (31h) with only the part of the program's
// block that a resident copy runs: its PSP, the code and data of the hooks
// and the stack. The rest (start-up, configuration, settings, the index
// rebuild and their data) is given back. Interrupts enabled; the DOS
// context must be the program's own.
// (C linkage: the DOS build has it in assembly.)
extern "C" [[noreturn]] void KeepResidentImage(uint8_t exitCode);

struct TimeOfDay {
    uint16_t cx;  // hours, minutes
    uint16_t dx;  // seconds, hundredths
};
TimeOfDay DosTimeOfDay();  // 2Ch

// PSP fields.
constexpr uint16_t kPspTopOfMemory = 0x02;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspCommandTail = 0x80;
