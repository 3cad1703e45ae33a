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

// Distances below HandlerStackTop at which each hook's stack region begins.
// The 1000 bytes right below the top belong to the main level. The capture,
// keyboard and idle regions are 2000 bytes each: executing a code (lookup,
// load, service log) was measured at about 910 bytes, and on a real DOS the
// region must also hold what DOS pushes inside its calls and the previous
// handlers of the timer and keyboard interrupts, which run on the interrupted
// stack before the hooks switch. The timer's region reaches down to the
// bottom of the 12 KB stack.
constexpr uint16_t kMainLevelSize = 1000;
constexpr uint16_t kRegionSize = 2000;
constexpr uint16_t kCaptureRegionDistance = kMainLevelSize;
constexpr uint16_t kKeyboardRegionDistance = kCaptureRegionDistance + kRegionSize;
constexpr uint16_t kIdleRegionDistance = kKeyboardRegionDistance + kRegionSize;
constexpr uint16_t kTimerRegionDistance = kIdleRegionDistance + kRegionSize;
