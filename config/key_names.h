// The key-name file and the conversions between a KeyCode and its key text:
// a name from the file, or the character code in decimal, a TAB and the
// scan code in decimal.
#pragma once
#include "config/text_file.h"
#include "platform/types.h"

constexpr uint16_t kKeyNameCount = 400;
constexpr uint16_t kKeyTextMax = 15;

// Entries per bit of the length index below.
constexpr uint16_t kKeyNameBlock = 16;
static_assert(kKeyNameCount % kKeyNameBlock == 0 && kKeyNameCount <= 32 * kKeyNameBlock, "whole blocks, a bit each");

// Each entry of the pool: the name's length, the code (low byte first) and
// the name's characters, without an end mark.
constexpr uint16_t kKeyNameHead = 3;
// Room for the longest names in every entry, and the end mark that reading
// a name puts after it.
constexpr uint16_t kKeyNamePoolSize = kKeyNameCount * (kKeyNameHead + kKeyTextMax) + 1;

// Filled once at start-up, read-only afterwards. The pool comes last, so
// that a copy that stays resident can keep only its first `used` bytes.
struct KeyNameTable {
    uint16_t count;
    uint16_t used;  // bytes of the pool the entries fill
    // Where each block of kKeyNameBlock entries starts in the pool.
    uint16_t blockStart[kKeyNameCount / kKeyNameBlock];
    // For each name length, the blocks of kKeyNameBlock entries that hold no
    // name of that length (bit n for entries 16n to 16n + 15), so that a
    // search for a name passes over them. ReadKeyNames builds it; a table
    // filled otherwise and left zero has every block searched.
    uint32_t blocksWithoutLength[kKeyTextMax + 1];
    uint8_t pool[kKeyNamePoolSize];
};

// The entries in the order of the file: the first, and the one after
// `entry`; an entry's name length, code and characters.
inline const uint8_t* FirstKeyName(const KeyNameTable& table) { return table.pool; }
inline const uint8_t* NextKeyName(const uint8_t* entry) { return entry + kKeyNameHead + entry[0]; }
inline uint16_t KeyNameLength(const uint8_t* entry) { return entry[0]; }
inline KeyCode KeyNameCode(const uint8_t* entry) { return static_cast<KeyCode>(entry[1] | (entry[2] << 8)); }
inline const char* KeyNameChars(const uint8_t* entry) { return reinterpret_cast<const char*>(entry + kKeyNameHead); }

// Adding an entry: its name (at most kKeyTextMax characters, and an end
// mark) goes to NewKeyNameText, then AddKeyName takes it with its code.
// The table must hold fewer than kKeyNameCount entries.
inline char* NewKeyNameText(KeyNameTable& table) {
    return reinterpret_cast<char*>(table.pool + table.used + kKeyNameHead);
}
void AddKeyName(KeyNameTable& table, KeyCode code);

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
