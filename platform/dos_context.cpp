/*
 * Records once where DOS keeps its two state flags, then reads them afresh at each query.
 */
#include "platform/dos_context.h"

#include "platform/dos.h"
#include "platform/transient.h"

TRANSIENT_CODE void TakeDosAddresses(DosContext& context) {
    context.inDosAddress = DosInDosAddress();
    if (!DosCriticalErrorAddress(context.criticalErrorAddress)) context.criticalErrorAddress = FarPtr{0, 0};
}

bool DosInCriticalError(const DosContext& context) {
    // Null is tested first, as address 0000:0000 holds an interrupt vector, not a flag.
    return !IsNull(context.criticalErrorAddress) && ReadFar8(context.criticalErrorAddress) != 0;
}

bool DosBusy(const DosContext& context) { return ReadFar8(context.inDosAddress) != 0 || DosInCriticalError(context); }
