#include "startup/residency.h"

#include "config/settings.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/bda.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "resident/scheduler.h"
#include "startup/console_texts.h"
#include "startup/program.h"

namespace {

// A vector that points into the resident copy, and the entry it must hold.
struct OwnVector {
    uint8_t number;
    Hook* hook;
};

constexpr uint8_t kOwnVectorsMax = 5;

// Exactly the vectors that point into the copy while it is resident.
uint8_t OwnVectors(Program& program, OwnVector* own) {
    Scheduler& s = program.scheduler;
    uint8_t count = 0;
    own[count++] = OwnVector{kTimerVector, &s.TimerHook};
    own[count++] = OwnVector{kKeyboardVector, &s.KeyboardHook};
    own[count++] = OwnVector{kIdleVector, &s.IdleHook};
    own[count++] = OwnVector{SerialVectorNumber(program.config.COMIRQ), &program.capture.hook};
    if (program.config.TimingSource == kTimingRtc) own[count++] = OwnVector{kRtcVector, &program.timing.rtcHook};
    return count;
}

// Another program hooked on top of the copy holds the copy's entry as its
// previous handler: setting that vector back would cut it out of the chain
// and leave it calling into released memory.
bool HooksOnTop(Program& program) {
    OwnVector own[kOwnVectorsMax];
    const uint8_t count = OwnVectors(program, own);
    for (uint8_t i = 0; i < count; ++i)
        if (GetVector(own[i].number) != HookEntryAddress(*own[i].hook)) return false;
    return true;
}

bool KeptAtGoingResident(Program& program, uint8_t number) {
    if (number == kPreviousIdleVector) return true;
    OwnVector own[kOwnVectorsMax];
    const uint8_t count = OwnVectors(program, own);
    for (uint8_t i = 0; i < count; ++i)
        if (own[i].number == number) return true;
    return false;
}

// Whatever else took a vector since the start (run-time or console
// support) would point into the resident memory that removal gives back.
void SetBackChangedVectors(Program& program) {
    const FarPtr* atStart = program.residency.vectorsAtStart;
    for (uint16_t number = 0; number < 256; ++number) {
        const uint8_t n = static_cast<uint8_t>(number);
        if (KeptAtGoingResident(program, n)) continue;
        if (GetVector(n) != atStart[n]) SetVector(n, atStart[n]);
    }
}

// The copy keeps nothing of its environment: argument 0 was read at start.
void FreeEnvironment(uint16_t psp) {
    const FarPtr environment{psp, kPspEnvironment};
    const uint16_t segment = ReadFar16(environment);
    if (segment == 0) return;
    DosFreeBlock(segment);
    WriteFar16(environment, 0);
}

void ReportRemoval(Console& console, RemovalOutcome outcome) {
    SetTextColor(console, kColorMagenta);
    switch (outcome) {
    case RemovalOutcome::Removed: WriteLine(console, " Resident KOVrin removed from memory."); break;
    case RemovalOutcome::NoneFound: WriteLine(console, " No Resident found in memory."); break;
    case RemovalOutcome::Refused:
        WriteLine(console, " Resident KOVrin cannot be removed: another program was installed after it.");
        break;
    }
    SetTextColor(console, kColorWhite);
    DrawRuleLine(console);
    RestoreNormalAttribute(console);
}

}  // namespace

void TakeVectorSnapshot(Program& program) {
    // Each entry of the table at 0000:0000 is the offset, then the segment.
    for (uint16_t number = 0; number < 256; ++number) {
        const FarPtr entry{0, static_cast<uint16_t>(4 * number)};
        program.residency.vectorsAtStart[number] = FarPtr{ReadFar16(FarAdd(entry, 2)), ReadFar16(entry)};
    }
}

RemovalOutcome RequestRemoval(Program& program, bool reporting) {
    const uint16_t saved = ResetFlagWord();
    SetResetFlagWord(kRemovalRequest);
    RaiseInterrupt(kKeyboardVector);
    const uint16_t answer = ResetFlagWord();
    SetResetFlagWord(saved);
    RemovalOutcome outcome = RemovalOutcome::NoneFound;
    if (answer == kRemovalDone) outcome = RemovalOutcome::Removed;
    if (answer == kRemovalRefused) outcome = RemovalOutcome::Refused;
    if (reporting || outcome == RemovalOutcome::Refused) ReportRemoval(program.console, outcome);
    return outcome;
}

bool KeyboardRemovalCheck(void* context) {
    Program& program = *static_cast<Program*>(context);
    if (ResetFlagWord() != kRemovalRequest) return false;
    if (!HooksOnTop(program)) {
        SetResetFlagWord(kRemovalRefused);
        return false;
    }
    RemoveHooks(program);
    return true;
}

void RemoveHooks(Program& program) {
    // First: work of the copy that this removal interrupted tests it on its
    // way out and returns without touching the hardware or DOS.
    program.flags.Removed = 1;
    RemoveSerialPort(program);
    RemoveRtcTiming(program);
    RemoveSchedulerHooks(program);
    const uint16_t psp = program.dos.ProgramPsp;
    FreeEnvironment(psp);
    // The last DOS call: from here on the copy runs in memory DOS may hand
    // out again, but nothing can allocate it before this interrupt is over.
    DosFreeBlock(psp);
    SetResetFlagWord(kRemovalDone);
}

void GoResident(Program& program) {
    Console& console = program.console;
    SetTextColor(console, kColorMagenta);
    WriteLine(console, "KOVrin is now in memory - running.");
    DrawRuleLine(console);
    RestoreNormalAttribute(console);
    WriteLine(console, " ");
    ReleaseConsole(console);
    SetBackChangedVectors(program);
    const uint16_t psp = program.dos.ProgramPsp;
    FreeEnvironment(psp);
    const uint16_t paragraphs = DosBlockParagraphs(psp);
    EnableInterrupts();
    DosKeepResident(0, paragraphs);
}
