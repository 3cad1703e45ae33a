// The one Action buffer: the keys of a learned or loaded action with the
// delay before each, and the state of its playback. Recording (keyboard
// hook), loading (command file reader) and playback (timer hook) share it;
// ActionInUse and LearningInProgress keep them from overlapping in time.
#pragma once
#include "platform/types.h"

constexpr uint16_t kActionSteps = 1000;

struct Action {
    // Steps are numbered from 1: step i lives at index i - 1.
    KeyCode ActionKeys[kActionSteps];
    uint16_t ActionDelays[kActionSteps];  // timer ticks before the key
    uint16_t LearnedCount;                // steps recorded since the start-learning key
    // Playback state. The timer hook reads it between any two instructions
    // of the loader, so the loader writes it completely before it sets the
    // two flags, and all of it is volatile to keep the stores in that order.
    volatile uint16_t StepCount;      // steps loaded
    volatile uint16_t StepsSent;      // steps already typed
    volatile int16_t TicksSinceKey;   // since the last typed key or the load
    volatile uint16_t NextDelay;      // delay of the step due next
    volatile uint16_t StalledTicks;   // ticks the due key was refused by a full keyboard buffer
    volatile bool ActionInUse;        // a loaded action has not finished playing
    volatile bool PlaybackActive;     // the timer hook is typing it
};
