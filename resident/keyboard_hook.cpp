#include "resident/keyboard_hook.h"

#include "commands/learned_command.h"
#include "platform/bda.h"
#include "platform/console.h"
#include "platform/dos_context.h"
#include "platform/hooks.h"
#include "platform/keyboard_controller.h"
#include "platform/ports.h"
#include "resident/flags.h"
#include "resident/removal.h"
#include "startup/program.h"

constexpr uint16_t kStartTone = 3000;
constexpr uint16_t kStartToneMilliseconds = 100;
// More slots than any BIOS keyboard buffer has: bounds the walk through a
// buffer whose pointers in the data area are damaged.
constexpr uint16_t kBufferSlotsMax = 128;

bool KeyboardHookCheck(Program& program) {
    if (KeyboardRemovalCheck(program)) return true;
    program.keyboard.tailBefore = KeyboardTail();
    return false;
}

static uint16_t NextSlot(uint16_t slot) {
    slot = static_cast<uint16_t>(slot + 2);
    return slot >= KeyboardBufferEnd() ? KeyboardBufferStart() : slot;
}

// The key word this event stored, in the slot the tail pointed at before the
// previous handler ran; false when the event stored none (a release, a shift
// key alone, a full buffer). Keys typed ahead and still unread lie before
// that slot and are not this event's.
static bool TakeKeyOfThisEvent(KeyboardState& keyboard, uint16_t& slot, KeyCode& key) {
    slot = keyboard.tailBefore;
    // A nested event's work may have taken the word already.
    keyboard.tailBefore = kNoKeySlot;
    if (slot == kNoKeySlot || slot == KeyboardTail()) return false;
    key = KeyboardWord(slot);
    return true;
}

// Takes one word out of the buffer: the words stored after it move up one
// slot and the tail one back, so every other key stays where it was.
static void RemoveKeyWord(uint16_t slot) {
    const uint16_t tail = KeyboardTail();
    uint16_t to = slot;
    uint16_t from = NextSlot(slot);
    for (uint16_t moved = 0; from != tail && moved < kBufferSlotsMax; ++moved) {
        SetKeyboardWord(to, KeyboardWord(from));
        to = from;
        from = NextSlot(from);
    }
    SetKeyboardTail(to);
}

// Keys past the Action buffer's end still reach the foreground program but
// are not recorded; the recording goes on until the stop key, and the save
// stores the first kActionSteps.
static void RecordKey(Program& program, KeyCode key) {
    Action& action = program.action;
    if (action.LearnedCount >= kActionSteps) return;
    const uint32_t now = TickCount();
    action.ActionKeys[action.LearnedCount] = key;
    action.ActionDelays[action.LearnedCount] = static_cast<uint16_t>(now - program.keyboard.PreviousKeyTicks);
    action.LearnedCount = static_cast<uint16_t>(action.LearnedCount + 1);
    program.keyboard.PreviousKeyTicks = now;
}

static void StopRecording(Program& program, uint16_t slot) {
    SchedulerFlags& f = program.flags;
    f.RecordingKeys = 0;
    RemoveKeyWord(slot);
    if (DosBusy(program.dos)) {
        f.SaveRequest = 1;
        return;
    }
    f.SaveRequest = 0;
    SaveLearnedCommand(program);
}

// Interrupts are on during the tone, so the clock loses no tick and the
// first step's delay counts from the end of the tone as the user hears it.
// A nested keyboard event only reaches the previous handler.
static void SoundStartTone() {
    EnableInterrupts();
    Tone(kStartTone);
    Delay(kStartToneMilliseconds);
    NoTone();
    DisableInterrupts();
}

static void StartLearning(Program& program, uint16_t slot) {
    SchedulerFlags& f = program.flags;
    f.LearningInProgress = 1;
    f.SaveRequest = 0;
    // A button pressed just before would otherwise run the new action
    // unasked once learning is over.
    f.ExecuteRequest = 0;
    f.RecordingKeys = 1;
    RemoveKeyWord(slot);
    program.action.LearnedCount = 0;
    SoundStartTone();
    // A removal request during the tone has taken the copy out.
    if (f.Removed) return;
    program.keyboard.PreviousKeyTicks = TickCount();
}

void KeyboardHookWork(Program& program) {
    SchedulerFlags& f = program.flags;
    if (f.TimerBusy != 0 || f.CaptureBusy != 0 || f.IdleBusy != 0) return;
    // A release code or a prefix byte makes no key.
    if (InPort8(kKeyboardData) >= kScanCodeRelease) return;
    uint16_t slot = 0;
    KeyCode key = 0;
    if (!TakeKeyOfThisEvent(program.keyboard, slot, key)) return;
    const bool startAllowed = f.SaveRequest == 0 && !program.action.ActionInUse;
    if (f.RecordingKeys != 0 && key == program.config.StopLearningKey) {
        StopRecording(program, slot);
        return;
    }
    // A start key while recording is recorded first and then starts the
    // recording afresh, so nothing of it stays.
    if (f.RecordingKeys != 0) RecordKey(program, key);
    if (startAllowed && key == program.config.StartLearningKey) StartLearning(program, slot);
}

bool (*const kKeyboardHookCheckEntry)(void* context) = HookCheck<Program, KeyboardHookCheck>;
void (*const kKeyboardHookWorkEntry)(void* context) = HookWork<Program, KeyboardHookWork>;
