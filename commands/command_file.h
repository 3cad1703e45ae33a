// Command files: one learned action per plain-text *.CMD file, which the user
// may read and edit. The first line is "[Delay]", TAB, "[Key]", TAB, "Code="
// and the remote's code; every further line is one step: the delay in timer
// ticks, TAB, the key text of the step's key.
#pragma once
#include "config/file_names.h"
#include "config/key_names.h"
#include "config/settings.h"
#include "config/text_file.h"
#include "platform/types.h"

// A command directory and a DOS file name (8.3 and the zero).
constexpr uint16_t kCommandPathMax = kCommandDirMax + 12;

// Scratch of the command store. These routines run on the hooks' small
// stack regions (resident/flags.h), so every buffer of size is here. One operation of
// the store runs at a time: the scheduler never starts a lookup, load or
// save while another one runs. Nothing in it lasts from one operation to
// the next: it shares its place with code forming's work (startup/program.h).
struct CommandWork {
    TextFile file;   // a command file, or the index during a lookup or append
    char line[kTextLineMax + 1];
    char indexName[kFileNameMax + 1];
    char path[kCommandPathMax + 1];
    char commandPath[kFileNameMax + 1];  // the file a received code's index line names
    char keyText[kKeyTextMax + 1];
};

// What only the rebuild of the index at start-up uses besides CommandWork.
struct IndexRebuildWork {
    TextFile index;  // the index while the rebuild writes it
    char token[kTextLineMax + 1];
    char description[kTextLineMax + 1];
    char pattern[kCommandPathMax + 1];  // the search for the command files
    char fileName[14];                  // the one the search found
};

struct Program;

// Writes the `LearnedCount` recorded steps and `code` into the file at
// `path`, replacing any file of that name; with no step recorded it writes
// nothing (and that is no failure). False when the file could not be created
// or written completely: what was opened is closed, and the caller decides
// whether the user hears of it.
bool WriteCommandFile(Program& program, const char* path, const char* code);

// Loads the command file at `path` into the Action buffer and arms playback.
// False when the file cannot be opened or read, or a delay is not a number;
// then the buffer may hold some of the file's steps but no playback state
// has changed.
bool ReadCommandFile(Program& program, const char* path);
