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

// Distances below HandlerStackTop at which each hook's stack region begins,
// sized from the deepest use the stack benchmark measures in DOSBox
// (dos/bench/README.md) with at least 20% to spare, for what a real DOS and
// BIOS push inside their calls and for the entry frames of the interrupts
// that nest on a region: executing a code (lookup, load, service log) takes
// 508 bytes on the capture's region and 484 on the timer's and the DOS-idle
// one (840 and 808 before the calls passed their arguments in registers);
// the main level, the foreground run's loop, 90. The keyboard's region is
// sized as the others, for the save of a learned command. The timer's
// region reaches down to the bottom of the stack (STACK_SIZE in
// dos/kovrin.ld.in: these regions and 256 bytes above HandlerStackTop for
// the frames of the start-up that installs).
constexpr uint16_t kMainLevelSize = 256;
constexpr uint16_t kRegionSize = 1024;
constexpr uint16_t kCaptureRegionDistance = kMainLevelSize;
constexpr uint16_t kKeyboardRegionDistance = kCaptureRegionDistance + kRegionSize;
constexpr uint16_t kIdleRegionDistance = kKeyboardRegionDistance + kRegionSize;
constexpr uint16_t kTimerRegionDistance = kIdleRegionDistance + kRegionSize;
