// Small fixed interrupt handlers that the platform itself provides.
#pragma once
#include "platform/far.h"

// Ctrl-Break / Ctrl-C handler for vectors 1Bh and 23h while the program runs
// in the foreground: it only notes the break, which BreakPending reports.
FarPtr BreakHandlerAddress();
bool BreakPending();
void ClearBreak();

// Critical-error handler (vector 24h) that answers "fail", so that the DOS
// call returns an error instead of asking the user; used around DOS work in
// interrupt context.
FarPtr FailingCriticalErrorHandlerAddress();

// A vector 23h handler that ignores Ctrl-C, used around DOS work in
// interrupt context.
FarPtr IgnoringBreakHandlerAddress();
