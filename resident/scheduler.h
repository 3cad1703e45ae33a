// The resident scheduler: the timer, keyboard and DOS-idle hooks, each
// described once as a Hook record, their stack regions below HandlerStackTop,
// and the serving of work deferred until DOS may be entered.
#pragma once
#include "platform/far.h"
#include "platform/hooks.h"
#include "platform/pic8259.h"

struct Program;

constexpr uint8_t kTimerVector = IrqVector(kIrqTimer);
constexpr uint8_t kKeyboardVector = IrqVector(kIrqKeyboard);
constexpr uint8_t kIdleVector = 0x28;
constexpr uint8_t kPreviousIdleVector = 0x61;  // holds the previous DOS-idle handler

struct Scheduler {
    Hook TimerHook;     // 08h: previous handler first, then the own work
    Hook KeyboardHook;  // 09h: previous handler first, then the own work
    Hook IdleHook;      // 28h: the own work, then the previous handler through 61h
    FarPtr OldTimerVector;
    FarPtr OldKeyboardVector;
    FarPtr OldIdleVector;
    FarPtr OldVector61;
};

// The top of the region that lies `distance` bytes below HandlerStackTop.
uint16_t RegionTop(const Program& program, uint16_t distance);

// The keyboard hook's own check (before anything else on every keyboard
// interrupt: the removal handshake's answer) and work (learning), which live
// in the units above the scheduler; as the entry calls them (HookCheck,
// HookWork).
struct KeyboardHookParts {
    bool (*check)(void* context);
    void (*work)(void* context);
};

// Fills the three hook descriptions from HandlerStackTop and the saved
// vectors; called before any vector points at them.
void DescribeHooks(Program& program, const KeyboardHookParts& keyboard);

// With interrupts disabled: saves vectors 08h, 09h, 28h and 61h in this
// order, then points 08h at TimerHook, 09h at KeyboardHook, 61h at the
// previous 28h handler and 28h at IdleHook. Needs HandlerStackTop.
void InstallSchedulerHooks(Program& program, const KeyboardHookParts& keyboard);
// Sets back 28h, 61h, 09h and 08h, in this order.
void RemoveSchedulerHooks(Program& program);

// Takes each burst from the capture handler (its BurstHandOver): during
// learning the code is formed and left for the save; otherwise it is
// executed at once when DOS may be entered, else left as ExecuteRequest with
// reception suspended, which keeps the burst in the PulseBuffer.
void HandOverBurst(Program& program);

// The deferred work, at most one item per call: the timer serves a waiting
// save before a waiting execution, the DOS-idle hook the other way round.
// Each item's flag is cleared just before its work runs. True when an item
// was served.
bool ServeTimerRequests(Program& program);
bool ServeIdleRequests(Program& program);

// The hooks' own work, run by their entries on their regions with their busy
// flags set (context: the Program). The keyboard hook's is in
// resident/keyboard_hook.h.
void TimerHookWork(Program& program);
void IdleHookWork(Program& program);
