/*
 * Appends one entry to the log through DOS in two calls. WriteEnabledLogBurst opens the file and
 * writes the change lines; when it returns true, the file stays open and the program's DTA stays
 * current, so WriteLogCode must follow to finish both. Text collects in one buffer, which goes to
 * DOS when it is full and at the end of each call.
 */
#include "ir/service_log.h"

#include "ir/interval_list.h"
#include "platform/guards.h"
#include "platform/text.h"

namespace {

const Real kMillisecondsPerSecond = RealFromBits(0x408f400000000000ull);  // 1000
const uint8_t kNumberWidth = 10;
const uint8_t kNumberDecimals = 3;

// Once a write comes back short (a full disk), the rest of the entry is
// dropped; the file is still closed and the DOS context still restored.
void Flush(ServiceLog& log) {
    if (log.pending == 0 || log.writeFailed) {
        log.pending = 0;
        return;
    }
    uint16_t done = 0;
    const DosResult result = DosWrite(log.handle, log.text->buffer, log.pending, done);
    // DOS reports success even when a full disk took only part of the bytes, so the count is
    // compared as well.
    if (result != kDosOk || done != log.pending) log.writeFailed = true;
    log.pending = 0;
}

void Append(ServiceLog& log, const char* text) {
    for (; *text != 0; ++text) {
        if (log.writeFailed) return;
        // Flush empties the buffer even when the write fails, so the store below stays in bounds:
        // with 256 bytes pending, the next character goes to slot 0.
        if (log.pending == kLogBufferSize) Flush(log);
        log.text->buffer[log.pending++] = *text;
    }
}

void AppendLogChar(ServiceLog& log, char character) {
    const char text[2] = {character, 0};
    Append(log, text);
}

void EndLine(ServiceLog& log) { Append(log, "\r\n"); }

// Milliseconds of a span given in seconds, 3 decimals in 10 characters.
void AppendMilliseconds(ServiceLog& log, Real seconds) {
    char* number = log.text->number;
    RealToFixedText(seconds * kMillisecondsPerSecond, kNumberDecimals, kNumberWidth, number,
                    sizeof log.text->number);
    Append(log, number);
}

bool OpenLog(ServiceLog& log) {
    const char* path = log.text->path;
    if (DosOpen(path, OpenMode::Write, log.handle) == kDosOk) {
        uint32_t length = 0;
        if (DosSeekEnd(log.handle, length) == kDosOk) return true;
        // Creating it now would wipe what the log holds: leave it alone.
        DosClose(log.handle);
        return false;
    }
    return DosCreate(path, log.handle) == kDosOk;
}

}  // namespace

bool WriteEnabledLogBurst(ServiceLog& log, const Interval* list, int16_t lastIndex) {
    if (DosBusy(*log.dos)) return false;
    // DOS looks a file handle up through the current PSP, so the program's own must be current
    // before the file is opened.
    ProgramPspCurrent asProgram(*log.dos);
    // The program's DTA stays current until WriteLogCode.
    log.savedDta = EnterProgramDta(*log.dos);
    if (!OpenLog(log)) {
        LeaveProgramDta(*log.dos, log.savedDta);
        return false;
    }
    log.writeFailed = false;
    log.pending = 0;

    Append(log, log.text->texts.separator);
    EndLine(log);
    // Read before the loop tests lastIndex, so the list must hold at least one entry.
    const Real start = list[0].Duration;
    for (int16_t i = 0; i <= lastIndex; ++i) {
        // A change gives a line at its start and, with the same level, one at its end that adds
        // the duration. Changes at 2.000 s (Low) and 2.009 s give 0.000 1, then 9.000 1 9.000,
        // then 9.000 and the next level.
        const char level = list[i].Low ? '1' : '0';
        AppendMilliseconds(log, list[i].Duration - start);
        AppendLogChar(log, '\t');
        AppendLogChar(log, level);
        EndLine(log);
        // The last change has no successor: its level has no end to log, and list[i + 1] would lie
        // past the burst.
        if (i == lastIndex) break;
        AppendMilliseconds(log, list[i + 1].Duration - start);
        AppendLogChar(log, '\t');
        AppendLogChar(log, level);
        AppendLogChar(log, '\t');
        AppendMilliseconds(log, list[i + 1].Duration - list[i].Duration);
        EndLine(log);
    }
    Flush(log);

    if (log.writeFailed) {
        DosClose(log.handle);
        LeaveProgramDta(*log.dos, log.savedDta);
        return false;
    }
    return true;
}

void WriteLogCode(ServiceLog& log, const char* code, bool shiftCoded, bool robustFormer) {
    // The PSP set for the burst lasted only until that function returned, so it is set again here;
    // the DTA did stay.
    ProgramPspCurrent asProgram(*log.dos);
    const ServiceLogTexts& texts = log.text->texts;
    Append(log, texts.code);
    Append(log, code);
    Append(log, texts.shiftCoded);
    Append(log, shiftCoded ? texts.yes : texts.no);
    Append(log, texts.between);
    if (robustFormer) Append(log, texts.robust);
    Append(log, texts.version);
    EndLine(log);
    Flush(log);
    DosClose(log.handle);
    LeaveProgramDta(*log.dos, log.savedDta);
}
