#include "platform/dos_context.h"

#include "platform/dos.h"

bool DosBusy(DosContext& context) {
    if (!context.addressesKnown) {
        context.inDosAddress = DosInDosAddress();
        if (!DosCriticalErrorAddress(context.criticalErrorAddress)) context.criticalErrorAddress = FarPtr{0, 0};
        context.addressesKnown = true;
    }
    if (ReadFar8(context.inDosAddress) != 0) return true;
    return !IsNull(context.criticalErrorAddress) && ReadFar8(context.criticalErrorAddress) != 0;
}
