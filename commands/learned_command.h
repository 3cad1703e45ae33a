// Saving a learned command: after the stop-learning key, a low tone asks for
// a button of the remote control, and the recorded action is stored under
// that button's code: in the button's command file when the index knows the
// code, otherwise in a new command file with its index line. Two short high
// beeps say it was stored; a low and a higher tone say nothing was changed.
#pragma once
#include "platform/types.h"

struct Program;

// Runs inside the keyboard, timer or DOS-idle hook, only when DOS may be
// entered. Stops playback, waits with interrupts enabled, stores, signals,
// and ends learning (LearningInProgress cleared). The wait and the store run
// in the program's DOS context (its PSP, DTA and critical-error handler).
void SaveLearnedCommand(Program& program);

// Waits up to 90 ticks (10000 passes of 1 ms, fewer when the timer has
// stopped) for LastIrCode, which the capture fills during learning. True
// when a code came and the action was stored under it; false when none came,
// no step was recorded, or a file could not be written: then every file is
// as it was.
bool WaitForButtonAndStore(Program& program);

// Stores the action in a new command file, named CommandDir, a random number
// from 0 to 65534 and ".CMD", drawn until the name is free, and appends its
// index line. False, with no file left behind, when no free name is found,
// the file cannot be written or the line cannot be appended.
bool CreateCommandFile(Program& program);
