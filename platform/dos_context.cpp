#include "platform/dos_context.h"

#include "platform/dos.h"
#include "platform/transient.h"

TRANSIENT_CODE void TakeDosAddresses(DosContext& context) {
    context.inDosAddress = DosInDosAddress();
    if (!DosCriticalErrorAddress(context.criticalErrorAddress)) context.criticalErrorAddress = FarPtr{0, 0};
}

bool DosBusy(const DosContext& context) {
    if (ReadFar8(context.inDosAddress) != 0) return true;
    return !IsNull(context.criticalErrorAddress) && ReadFar8(context.criticalErrorAddress) != 0;
}
