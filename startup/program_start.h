// The steps of a start that every start takes before it acts on its first
// argument; RunProgram (startup/program.h) runs them all.
#pragma once

struct Program;

// The processor class, the console, the program's own PSP, the InDOS
// address (fetched once here, before any hook runs) and, as ProgramDta, the
// default transfer area of the PSP.
void TakeProgramContext(Program& program);

// ExePath from argument 0, ExeDir (ExePath up to its last backslash or
// colon) and the first argument.
void FindProgramFiles(Program& program);
