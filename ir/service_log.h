// The service log: in service mode every burst long enough for a code is
// appended, change by change, to log.txt beside the executable, followed by
// the code formed from it.
#pragma once
#include "ir/interval_list.h"
#include "platform/dos.h"
#include "platform/dos_context.h"
#include "platform/far.h"
#include "platform/real.h"
#include "platform/types.h"

constexpr uint16_t kLogPathMax = 100;
constexpr uint16_t kLogBufferSize = 256;

// The fixed texts of an entry's lines.
struct ServiceLogTexts {
    char separator[42];   // ";" and 40 "-"
    char code[7];         // "Code= "
    char shiftCoded[15];  // ";  ShiftCoded="
    char yes[5];          // "TRUE"
    char no[6];           // "FALSE"
    char between[4];      // " ; "
    char robust[17];      // "Former=Robust ; "
    char version[24];     // VersionText
};

// What only an enabled log has, placed by its owner: the log file's path,
// the texts of its lines and its buffers.
struct ServiceLogText {
    char path[kLogPathMax + 1];  // log.txt in the executable's directory
    ServiceLogTexts texts;
    char number[32];
    char buffer[kLogBufferSize];
};

struct ServiceLog {
    // Set by the owner.
    bool enabled;         // ServiceMode is not 0
    DosContext* dos;      // ProgramPsp, ProgramDta, DosBusy
    ServiceLogText* text;
    // The entry being written.
    FileHandle handle;
    FarPtr savedDta;
    bool writeFailed;     // a write came back short: the rest of the entry is dropped
    uint16_t pending;     // bytes waiting in text->buffer
};

// A log that never writes (no DOS, e.g. in host tools).
void InitServiceLogDisabled(ServiceLog& log);
// An enabled log, writing to log.txt in `exeDir` (which ends in a
// backslash) through `text`, which it fills in.
void InitServiceLog(ServiceLog& log, ServiceLogText& text, const char* exeDir, DosContext& dos);

// Writes the separator and the change lines of the burst whose change times,
// in seconds, are list[0..lastIndex].Duration. Does nothing unless the log is
// enabled and DOS is free. True when the log is open for WriteLogCode. The
// caller tests `enabled`: a resident copy without the log keeps none of its
// code (dos/kovrin.ld.in).
bool WriteEnabledLogBurst(ServiceLog& log, const Interval* list, int16_t lastIndex);
inline bool WriteLogBurst(ServiceLog& log, const Interval* list, int16_t lastIndex) {
    return log.enabled && WriteEnabledLogBurst(log, list, lastIndex);
}
// Writes the code line, closes the log and gives DOS back the interrupted
// program's DTA. A code of the robust former is marked "Former=Robust" before
// the version; the default former's line has no mark.
void WriteLogCode(ServiceLog& log, const char* code, bool shiftCoded, bool robustFormer);
