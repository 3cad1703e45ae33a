// The key-name file and the conversions between a KeyCode and its key text:
// a name from the file, or the character code in decimal, a TAB and the
// scan code in decimal.
#pragma once
#include "config/text_file.h"
#include "platform/types.h"

constexpr uint16_t kKeyNameCount = 400;
constexpr uint16_t kKeyTextMax = 15;

struct KeyNameEntry {
    char name[kKeyTextMax + 1];
    KeyCode code;
};

// Entries per bit of the length index below.
constexpr uint16_t kKeyNameBlock = 16;
static_assert(kKeyNameCount % kKeyNameBlock == 0 && kKeyNameCount <= 32 * kKeyNameBlock, "whole blocks, a bit each");

// Filled once at start-up, read-only afterwards. entries[0] is entry 1.
struct KeyNameTable {
    KeyNameEntry entries[kKeyNameCount];
    uint16_t count;
    // For each name length, the blocks of kKeyNameBlock entries that hold no
    // name of that length (bit n for entries 16n to 16n + 15), so that a
    // search for a name passes over them. ReadKeyNames builds it; a table
    // filled otherwise and left zero has every block searched.
    uint32_t blocksWithoutLength[kKeyTextMax + 1];
};

// The name of the first entry with `code`, else the numeric form; into
// `text` (capacity at least kKeyTextMax + 1).
void KeyCodeToText(const KeyNameTable& table, KeyCode code, char* text);
// The code of the first entry named exactly `text`, else the numeric form
// read back; 0 when the text is neither (a bare number included).
KeyCode KeyTextToCode(const KeyNameTable& table, const char* text);

enum class KeyFileResult : uint8_t { Ok, InvalidNumber, DosError };

// Reads the entries of an open key-name file into `table`: the first line
// is passed over, then up to 400 entries of a character code, a scan code,
// one separator character and a name to the end of the line. `token` is
// scratch of `tokenCapacity` bytes. On DosError `dosError` holds the code.
KeyFileResult ReadKeyNames(TextFile& file, KeyNameTable& table, char* token, uint16_t tokenCapacity,
                           DosResult& dosError);

struct Program;
// Loads the key-name file beside the executable with the program's own PSP
// current. Ends the program when the file is missing (exit code 0) and with
// a run-time error report when it cannot be read.
void LoadKeyNames(Program& program);
