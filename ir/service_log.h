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

// The log's buffers: only an enabled log has them, placed by its owner.
struct ServiceLogText {
    char path[kLogPathMax + 1];  // log.txt in the executable's directory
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
// An enabled log, writing through `text`.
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
