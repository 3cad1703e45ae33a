#include "resident/scheduler.h"

#include "commands/execution.h"
#include "commands/learned_command.h"
#include "ir/burst_code.h"
#include "ir/serial_port.h"
#include "platform/guards.h"
#include "platform/pic8259.h"
#include "platform/transient.h"
#include "platform/vectors.h"
#include "resident/flags.h"
#include "resident/playback.h"
#include "startup/program.h"

uint16_t RegionTop(const Program& program, uint16_t distance) { return RegionBelow(program.HandlerStackTop, distance); }

TRANSIENT_CODE void DescribeHooks(Program& program, const KeyboardHookParts& keyboard) {
    Scheduler& s = program.scheduler;
    SchedulerFlags& f = program.flags;
    DescribeHook(s.TimerHook, kHookCallPreviousFirst, &f.TimerBusy, nullptr, HookWork<Program, TimerHookWork>,
                 &program, RegionTop(program, kTimerRegionDistance), 0, s.OldTimerVector);
    // A removal request is answered before anything else, whatever the
    // busy flags say; a removed copy leaves through the previous handler,
    // which reads the key and acknowledges the controller.
    Removal& removal = program.removal;
    DescribeHook(s.KeyboardHook, kHookCallPreviousFirst | kHookCheckPassesOn, &f.KeyboardBusy, keyboard.check,
                 keyboard.work, &program, RegionTop(program, kKeyboardRegionDistance),
                 StackTop(removal.checkStack, sizeof removal.checkStack), s.OldKeyboardVector);
    // The previous idle handler is reached through int 61h, not `previous`.
    DescribeHook(s.IdleHook, kHookRaise61After, &f.IdleBusy, nullptr, HookWork<Program, IdleHookWork>, &program,
                 RegionTop(program, kIdleRegionDistance), 0, FarPtr{0, 0});
}

TRANSIENT_CODE void InstallSchedulerHooks(Program& program, const KeyboardHookParts& keyboard) {
    Scheduler& s = program.scheduler;
    s.OldTimerVector = GetVector(kTimerVector);
    s.OldKeyboardVector = GetVector(kKeyboardVector);
    s.OldIdleVector = GetVector(kIdleVector);
    s.OldVector61 = GetVector(kPreviousIdleVector);
    DescribeHooks(program, keyboard);
    SetVector(kTimerVector, HookEntryAddress(s.TimerHook));
    SetVector(kKeyboardVector, HookEntryAddress(s.KeyboardHook));
    SetVector(kPreviousIdleVector, s.OldIdleVector);
    SetVector(kIdleVector, HookEntryAddress(s.IdleHook));
}

void RemoveSchedulerHooks(Program& program) {
    const Scheduler& s = program.scheduler;
    SetVector(kIdleVector, s.OldIdleVector);
    SetVector(kPreviousIdleVector, s.OldVector61);
    SetVector(kKeyboardVector, s.OldKeyboardVector);
    SetVector(kTimerVector, s.OldTimerVector);
}

// The code is left in LastIrCode for the save that waits for it. With DOS
// free the service log may be written, so under the program's own
// critical-error handler.
static void FormLearnedCode(Program& program) {
    if (DosBusy(program.dos)) {
        FormBurstCode(program);
    } else {
        ProgramDosContext asProgram(program.dos);
        FormBurstCode(program);
    }
}

void HandOverBurst(Program& program) {
    SchedulerFlags& flags = program.flags;
    if (flags.LearningInProgress) {
        FormLearnedCode(program);
    } else if (!DosBusy(program.dos)) {
        ExecuteReceivedCode(program);
    } else {
        flags.ExecuteRequest = 1;
        SuspendReception(program.serial);
    }
}

static bool ServeExecute(Program& program) {
    program.flags.ExecuteRequest = 0;
    ExecuteReceivedCode(program);
    return true;
}

static bool ServeSave(Program& program) {
    program.flags.SaveRequest = 0;
    SaveLearnedCommand(program);
    return true;
}

bool ServeTimerRequests(Program& program) {
    SchedulerFlags& f = program.flags;
    if (f.SaveRequest == 0 && f.ExecuteRequest == 0) return false;
    if (DosBusy(program.dos) || f.CaptureBusy != 0 || f.KeyboardBusy != 0) return false;
    if (f.SaveRequest != 0) return ServeSave(program);
    return ServeExecute(program);
}

bool ServeIdleRequests(Program& program) {
    SchedulerFlags& f = program.flags;
    if (f.SaveRequest == 0 && f.ExecuteRequest == 0) return false;
    if (f.CaptureBusy != 0 || f.TimerBusy != 0 || f.KeyboardBusy != 0) return false;
    // DOS raises int 28h with InDOS set while it waits for console input, so
    // InDOS says nothing here; but during a critical error DOS reads the
    // answer the same way, and then it must not be entered.
    if (DosInCriticalError(program.dos)) return false;
    if (f.ExecuteRequest != 0) return ServeExecute(program);
    return ServeSave(program);
}

void TimerHookWork(Program& program) {
    PlaybackStep(program);
    if (program.flags.Removed) return;
    // Counted also on a tick whose step was held back by the keyboard hook,
    // so the key that was due goes out on the first tick it is free. Held at
    // its largest value: past it the count would turn negative, and a key
    // refused after a long delay would stop being due.
    Action& action = program.action;
    if (action.PlaybackActive && action.TicksSinceKey != kTicksSinceKeyMax)
        action.TicksSinceKey = static_cast<int16_t>(action.TicksSinceKey + 1);
    ServeTimerRequests(program);
}

void IdleHookWork(Program& program) {
    ServeIdleRequests(program);
}
