// Scoped brackets that close on every way out of the block that holds them.
// Destructors only: the DOS build has no exceptions. A program that ends
// inside a bracket (RuntimeError) ends in the context the bracket made
// current; the bracket never closes then, except in the simulated PC, whose
// end unwinds through it before DOS makes the parent's context current.
#pragma once
#include "platform/dos_context.h"
#include "platform/far.h"
#include "platform/ports.h"
#include "platform/types.h"

// Interrupts disabled while it lives, then enabled again only if they were
// before.
class InterruptsOff {
public:
    InterruptsOff() : enabled_(InterruptsEnabled()) { DisableInterrupts(); }
    ~InterruptsOff() {
        if (enabled_) EnableInterrupts();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    const bool enabled_;
};

// The program's PSP current while it lives, so that the files opened belong
// to the program; the caller's back after.
class ProgramPspCurrent {
public:
    explicit ProgramPspCurrent(const DosContext& dos) : callerPsp_(GetPsp()) { SetPsp(dos.ProgramPsp); }
    ~ProgramPspCurrent() { SetPsp(callerPsp_); }
    ProgramPspCurrent(const ProgramPspCurrent&) = delete;
    ProgramPspCurrent& operator=(const ProgramPspCurrent&) = delete;

private:
    const uint16_t callerPsp_;
};

// The DTA part, also for a bracket that spans two calls: EnterProgramDta
// makes ProgramDta current and gives the caller's DTA to hand back to
// LeaveProgramDta, which records the DTA DOS has now as ProgramDta and makes
// the caller's current.
FarPtr EnterProgramDta(const DosContext& dos);
void LeaveProgramDta(DosContext& dos, FarPtr callerDta);

// ProgramDta current while it lives, so that find first/next write into the
// program's own transfer area; the caller's back after.
class ProgramDtaCurrent {
public:
    explicit ProgramDtaCurrent(DosContext& dos) : dos_(dos), callerDta_(EnterProgramDta(dos)) {}
    ~ProgramDtaCurrent() { LeaveProgramDta(dos_, callerDta_); }
    ProgramDtaCurrent(const ProgramDtaCurrent&) = delete;
    ProgramDtaCurrent& operator=(const ProgramDtaCurrent&) = delete;

private:
    DosContext& dos_;
    const FarPtr callerDta_;
};

// DOS work inside an interrupt: the program's own critical-error handler
// (answer "fail") and Ctrl-C handler (ignore) in place and its PSP and DTA
// current while it lives, the interrupted program's back on every way out.
// Without the handlers a not-ready disk would ask the user or abort the
// interrupted program, and Ctrl-C would end it. The handlers are set first
// and restored last; ProgramDta takes the DTA the work leaves.
class ProgramDosContext {
public:
    explicit ProgramDosContext(DosContext& dos);
    ~ProgramDosContext();
    ProgramDosContext(const ProgramDosContext&) = delete;
    ProgramDosContext& operator=(const ProgramDosContext&) = delete;

private:
    DosContext& dos_;
    FarPtr callerCriticalError_;
    FarPtr callerBreak_;
    uint16_t callerPsp_;
    FarPtr callerDta_;
};
