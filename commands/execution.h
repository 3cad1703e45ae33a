// Executing a received code: the burst that the capture handler left in the
// PulseBuffer becomes a code, the index names its command file, and loading
// that file arms the playback that the timer hook then types.
#pragma once

struct Program;

// Runs inside an interrupt and only when DOS may be entered (the capture
// handler with DOS free, or a served ExecuteRequest), under the program's own
// critical-error and Ctrl-C handlers and with its PSP and DTA current. The
// outcomes:
//   learning in progress          nothing executed, reception left as it is
//   no code, or a code not listed  reception resumed, no sound
//   listed and loaded             load tone; playback armed, reception stays
//                                 suspended until its end
//   listed, the file fails        load tone; reception resumed
void ExecuteReceivedCode(Program& program);
