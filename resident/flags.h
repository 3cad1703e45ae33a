// The flags by which the interrupt contexts keep out of each other's way:
// one busy flag per hook, the requests for work deferred until DOS is free,
// and the states the admission rules read. All are bytes, 0 at load, and
// volatile because the handlers and the code they interrupt share them.
#pragma once
#include "platform/types.h"

struct SchedulerFlags {
    volatile uint8_t CaptureBusy, TimerBusy, KeyboardBusy, IdleBusy, ExecuteRequest, SaveRequest, LearningInProgress,
        RecordingKeys;
    // Set first when the copy takes itself out of memory: work of the copy
    // that the removal interrupted returns at once, touching no hardware and
    // no DOS, since its hooks and its memory are gone.
    volatile uint8_t Removed;
};

// The hooks' stack regions hang below HandlerStackTop, the top of the
// resident stack, one below the other; the start-up and the foreground
// run's main level have a stack of their own, which a resident copy gives
// back. Each region is sized on its own from the deepest use the stack
// benchmark measures in DOSBox (dos/bench/README.md), over every setting a
// resident copy runs with, with at least a fifth and at least 128 bytes to
// spare, rounded up to 16 bytes: the spare is for what a real DOS and BIOS
// push inside their calls and for the entry frames of the interrupts that
// nest on a region (52 bytes for one of the copy's own hooks). Deepest uses,
// with the robust former and the service log, the deepest setting:
// executing a code (lookup, load, service log) 612 bytes on the capture's
// region and 592 on the timer's and the DOS-idle one; the save of a learned
// command after the stop-learning key 206 on the keyboard's. The stack
// (STACK_SIZE in dos/kovrin.ld.in, which the size report checks against
// kHandlerStackSize) is these regions.
constexpr uint16_t kCaptureRegionSize = 752;
constexpr uint16_t kKeyboardRegionSize = 336;
constexpr uint16_t kIdleRegionSize = 720;
constexpr uint16_t kTimerRegionSize = 720;
constexpr uint16_t kCaptureRegionDistance = 0;
constexpr uint16_t kKeyboardRegionDistance = kCaptureRegionDistance + kCaptureRegionSize;
constexpr uint16_t kIdleRegionDistance = kKeyboardRegionDistance + kKeyboardRegionSize;
constexpr uint16_t kTimerRegionDistance = kIdleRegionDistance + kIdleRegionSize;
constexpr uint16_t kHandlerStackSize = kTimerRegionDistance + kTimerRegionSize;
