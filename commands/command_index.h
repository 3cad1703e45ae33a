// The command index: a text file beside the executable, named like it with
// "lst" for the extension, that maps every code to its command file. Its
// first line is "[Code]", TAB, "[File]", TAB, ";[Description]"; every other
// line is a code, TAB, a command file's full path, TAB, ";" and a
// description for people. Nothing of it is kept in memory: every lookup
// reads the file from the top, so hand edits count from the next code.
#pragma once
#include "config/text_file.h"
#include "platform/types.h"

struct Program;

// With `path` and `code` both empty: builds the index anew from the *.CMD
// files in CommandDir (start-up only: it lies in commands/index_rebuild.cpp,
// which no resident copy keeps). Otherwise the same as AppendIndexLine.
//
// The rebuild gives false, and leaves any old index as it was, when the index
// cannot be created; a command file that cannot be opened, lacks "Code=" in
// its first line or has a step whose delay is not a number gets no line; a
// DOS error reading a command file or writing the index ends the program with
// a run-time error report (nothing is hooked yet at start-up).
bool UpdateIndex(Program& program, const char* path, const char* code);

// Appends one line for that command file and code, with "<action>" and a
// counter for the description. Gives false when the index cannot be opened
// (it must exist) or the line cannot be written; it never ends the program,
// since it runs inside interrupt work.
bool AppendIndexLine(Program& program, const char* path, const char* code);

// One index line: the code, a TAB, the command file's path, a TAB, and a
// remark after a semicolon. The rebuild and the append both write with it.
DosResult WriteIndexLine(TextFile& index, const char* code, const char* path, const char* remark);

// What a lookup in the index found: the code's file, no line for the code
// (or no index at all), or nothing because DOS failed to open or read the
// index, when the code may well be known.
enum class IndexLookup : uint8_t { Found, Absent, Failed };

// The command file the index names for `code` (compared exactly: length,
// characters, letter case) into `path` (capacity at least 101); empty
// unless Found. The first matching line wins.
IndexLookup FindCommandFile(Program& program, const char* code, char* path);
