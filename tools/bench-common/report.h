// How a DOS benchmark hands over its figures: on the screen for a person
// and in a file for the script that runs it in DOSBox; then it ends.
#pragma once
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text.h"

[[noreturn]] inline void ReportAndExit(const char* fileName, const char* report, uint8_t exitCode) {
    for (const char* c = report; *c != 0; ++c) BiosWriteCharacter(*c, 0x07);
    FileHandle handle;
    if (DosCreate(fileName, handle) == kDosOk) {
        uint16_t done = 0;
        DosWrite(handle, report, TextLength(report), done);
        DosClose(handle);
    }
    DosExit(exitCode);
}
