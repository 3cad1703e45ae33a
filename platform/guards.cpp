/*
 * Swaps the interrupted program's DOS state for the program's own and back, the destructor undoing
 * the constructor's steps in reverse order.
 */
#include "platform/guards.h"

#include "platform/handlers.h"
#include "platform/vectors.h"

constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kBreakVector = 0x23;

FarPtr EnterProgramDta(const DosContext& dos) {
    const FarPtr callerDta = GetDta();
    SetDta(dos.ProgramDta);
    return callerDta;
}

void LeaveProgramDta(DosContext& dos, FarPtr callerDta) {
    // Ask DOS again, as the work may have set another DTA; the next bracket then resumes with that
    // one.
    dos.ProgramDta = GetDta();
    SetDta(callerDta);
}

ProgramDosContext::ProgramDosContext(DosContext& dos)
    : dos_(dos), callerCriticalError_(GetVector(kCriticalErrorVector)), callerBreak_(GetVector(kBreakVector)) {
    SetVector(kCriticalErrorVector, FailingCriticalErrorHandlerAddress());
    SetVector(kBreakVector, IgnoringBreakHandlerAddress());
    callerPsp_ = GetPsp();
    SetPsp(dos.ProgramPsp);
    callerDta_ = EnterProgramDta(dos);
}

ProgramDosContext::~ProgramDosContext() {
    LeaveProgramDta(dos_, callerDta_);
    SetPsp(callerPsp_);
    SetVector(kBreakVector, callerBreak_);
    SetVector(kCriticalErrorVector, callerCriticalError_);
}
