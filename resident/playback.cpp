#include "resident/playback.h"

#include "commands/action.h"
#include "ir/serial_port.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/pic8259.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "startup/program.h"

constexpr uint16_t kKeyTone = 5000;

uint16_t InjectKeys(const KeyCode* keys, uint16_t first, uint16_t count) {
    uint16_t stored = 0;
    while (stored < count) {
        DisableInterrupts();
        const bool taken = BiosStoreKey(keys[first - 1 + stored]);
        DisableInterrupts();
        if (!taken) break;
        ++stored;
    }
    return stored;
}

void EndPlayback(Program& program) {
    program.action.PlaybackActive = false;
    ResumeReception(program.serial);
    program.action.ActionInUse = false;
}

// Types the step after the last one typed; false when the buffer was full.
// The key tone starts only for a key the buffer took.
static bool TypeNextStep(Program& program, bool sound) {
    Action& action = program.action;
    const uint16_t step = static_cast<uint16_t>(action.StepsSent + 1);
    if (InjectKeys(action.ActionKeys, step, 1) == 0) return false;
    if (sound) Tone(kKeyTone);
    action.StepsSent = step;
    // The keyboard handlers in the chain see the key as if it had been
    // typed; the program's own hook passes it on, the timer being busy.
    DisableInterrupts();
    RaiseInterrupt(IrqVector(kIrqKeyboard));
    return true;
}

// After a typed key: the next step's delay counts from this tick, or the
// action is done.
static void FollowTypedStep(Program& program) {
    Action& action = program.action;
    action.TicksSinceKey = 0;
    action.StalledTicks = 0;
    if (action.StepsSent < action.StepCount) {
        action.NextDelay = action.ActionDelays[action.StepsSent];
    } else {
        EndPlayback(program);
    }
}

// The step stays due: the next tick tries it again, unless the foreground
// has stopped reading keys for so long that the remote should be given back.
static void FollowRefusedStep(Program& program) {
    Action& action = program.action;
    action.StalledTicks = static_cast<uint16_t>(action.StalledTicks + 1);
    if (action.StalledTicks >= kStalledTicksLimit) EndPlayback(program);
}

void PlaybackStep(Program& program) {
    Action& action = program.action;
    if (!action.PlaybackActive || program.flags.KeyboardBusy) return;
    // Signed: a delay of 32768 or more is due at once.
    if (action.TicksSinceKey < static_cast<int16_t>(action.NextDelay)) return;
    if (action.StepsSent >= action.StepCount) {
        EndPlayback(program);
        return;
    }
    // The tone lasts while the key is typed, and after the last key until
    // the remote is given back; a refused key makes no sound.
    const bool sound = program.config.EnableActionSound;
    const bool typed = TypeNextStep(program, sound);
    // The key's interrupt may have met a removal request: the copy is gone,
    // and only its tone is left to stop.
    if (program.flags.Removed) {
        if (typed && sound) NoTone();
        return;
    }
    if (typed) {
        FollowTypedStep(program);
        if (sound) NoTone();
    } else {
        FollowRefusedStep(program);
    }
}
