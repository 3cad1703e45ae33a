#include "resident/removal.h"

#include "config/settings.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/vectors.h"
#include "resident/scheduler.h"
#include "startup/program.h"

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
static bool HooksOnTop(Program& program) {
    OwnVector own[kOwnVectorsMax];
    const uint8_t count = OwnVectors(program, own);
    for (uint8_t i = 0; i < count; ++i)
        if (GetVector(own[i].number) != HookEntryAddress(*own[i].hook)) return false;
    return true;
}

bool KeyboardRemovalCheck(Program& program) {
    if (ResetFlagWord() != kRemovalRequest) return false;
    if (!HooksOnTop(program)) {
        SetResetFlagWord(kRemovalRefused);
        return false;
    }
    RemoveHooks(program);
    return true;
}

void FreeEnvironment(uint16_t psp) {
    const FarPtr environment{psp, kPspEnvironment};
    const uint16_t segment = ReadFar16(environment);
    if (segment == 0) return;
    DosFreeBlock(segment);
    WriteFar16(environment, 0);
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
