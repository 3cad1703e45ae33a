// The code of a captured burst, by the former that CodeFormer chooses.
#pragma once

struct Program;

// The code of the burst in the program's PulseBuffer (empty for none),
// through its decoder state, work area and service log. The text stays valid
// until the next call. May run with DOS busy: the log entry is then dropped;
// with DOS free the caller provides the interrupt-safe DOS context
// (ProgramDosContext).
const char* FormBurstCode(Program& program);
