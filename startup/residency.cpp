/*
 * Takes the program into memory for good and gets an earlier resident copy out of it.
 * TakeVectorSnapshot records the 256 interrupt vectors, and GoResident later compares the live
 * table with that record, so the snapshot must come before anything else takes a vector.
 * RequestRemoval talks to a resident copy through the reset flag word and a raised keyboard
 * interrupt, and the answer decides the outcome and its report.
 */
#include "startup/residency.h"

#include "platform/bda.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "resident/removal.h"
#include "resident/scheduler.h"
#include "startup/console_texts.h"
#include "startup/program.h"

namespace {

bool KeptAtGoingResident(Program& program, uint8_t number) {
    // This vector is kept without asking the list from OwnVectors, which the search below goes by.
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
    // The counter is 16 bits wide because an 8-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (uint16_t number = 0; number < 256; ++number) {
        const uint8_t n = static_cast<uint8_t>(number);
        if (KeptAtGoingResident(program, n)) continue;
        if (GetVector(n) != atStart[n]) SetVector(n, atStart[n]);
    }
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
        // Four bytes a vector: number 9 has its offset at 36 and its segment at 38.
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
    // Any answer other than the two known ones, such as the request still standing there
    // unchanged, counts as no copy found.
    RemovalOutcome outcome = RemovalOutcome::NoneFound;
    if (answer == kRemovalDone) outcome = RemovalOutcome::Removed;
    if (answer == kRemovalRefused) outcome = RemovalOutcome::Refused;
    if (reporting || outcome == RemovalOutcome::Refused) ReportRemoval(program.console, outcome);
    return outcome;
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
    FreeEnvironment(program.dos.ProgramPsp);
    EnableInterrupts();
    KeepResidentImage(0);
}
