// The flags by which the interrupt contexts keep out of each other's way:
// one busy flag per hook, the requests for work deferred until DOS is free,
// and the states the admission rules read. All are bytes, 0 at load, and
// volatile because the handlers and the code they interrupt share them.
#pragma once
#include "platform/types.h"

struct SchedulerFlags {
    volatile uint8_t CaptureBusy, TimerBusy, KeyboardBusy, IdleBusy, ExecuteRequest, SaveRequest, LearningInProgress,
        RecordingKeys;
};

// Distances below HandlerStackTop at which each hook's stack region begins.
// The 1000 bytes right below the top belong to the main level.
constexpr uint16_t kCaptureRegionDistance = 1000;
constexpr uint16_t kKeyboardRegionDistance = 2000;
constexpr uint16_t kIdleRegionDistance = 3000;
constexpr uint16_t kTimerRegionDistance = 4000;
