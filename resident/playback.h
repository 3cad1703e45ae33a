// Keystroke playback: the timer hook types a loaded Action into the BIOS
// keyboard buffer, one step per tick at most, each once its delay in ticks
// has passed since the key before it (or since the load, for the first).
#pragma once
#include "platform/types.h"

struct Program;

// A due key that the keyboard buffer keeps refusing ends the playback after
// this many attempts, one per tick: about ten seconds.
constexpr uint16_t kStalledTicksLimit = 182;
constexpr int16_t kTicksSinceKeyMax = 32767;

// Run by the timer hook on every tick, interrupts disabled. Does nothing
// while the keyboard hook is busy or no action plays. A due step whose key
// the full buffer refuses stays due and is tried again on the next tick.
void PlaybackStep(Program& program);

// Stores keys[first - 1] to keys[first + count - 2] (step numbers from 1)
// at the tail of the BIOS keyboard buffer, interrupts disabled around each.
// Stops at the first key the full buffer refuses; gives how many it stored.
uint16_t InjectKeys(const KeyCode* keys, uint16_t first, uint16_t count);

// The action is done (or given up): reception comes back, learning may
// start.
void EndPlayback(Program& program);
