// The DOS context of work done inside interrupts: the program's own PSP and
// DTA, and whether DOS may be entered now.
#pragma once
#include "platform/dos.h"
#include "platform/far.h"

struct DosContext {
    uint16_t ProgramPsp;
    FarPtr ProgramDta;
    FarPtr inDosAddress;          // from TakeDosAddresses
    FarPtr criticalErrorAddress;  // null where DOS does not provide it
};

inline uint16_t GetPsp() { return DosGetPsp(); }
inline void SetPsp(uint16_t segment) { DosSetPsp(segment); }
inline FarPtr GetDta() { return DosGetDta(); }
inline void SetDta(FarPtr dta) { DosSetDta(dta); }

// At start: where DOS keeps the InDOS byte and the critical-error flag, which
// stay where they are for as long as DOS runs.
void TakeDosAddresses(DosContext& context);
// True while DOS handles a critical error (its Abort/Retry/Fail prompt).
bool DosInCriticalError(const DosContext& context);
// True while DOS is busy: InDOS is nonzero or a critical error is being
// handled (InDOS reads 0 during an Abort/Retry/Fail prompt). The addresses
// must have been taken.
bool DosBusy(const DosContext& context);
