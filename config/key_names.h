// The key-name file and the conversions between a KeyCode and its key text:
// a name from the file, or the character code in decimal, a TAB and the
// scan code in decimal.
#pragma once
#include "config/text_file.h"
#include "platform/types.h"

constexpr uint16_t kKeyNameCount = 400;
constexpr uint16_t kKeyTextMax = 15;

// Each entry of the pool, front-coded in the order of the file: a byte with
// the count of leading characters its name shares with the previous entry's
// name (high four bits: the most there are, so the next character differs)
// and the count of the characters after them (low four bits), the code (low
// byte first) and those characters, without an end mark.
constexpr uint16_t kKeyNameHead = 3;
static_assert(kKeyTextMax <= 15, "both counts of a name fit in four bits");
// The entries come in blocks of kKeyNameBlock; each block's first entry
// shares nothing, so that a search can start at any block.
constexpr uint16_t kKeyNameBlock = 16;
constexpr uint16_t kKeyNameBlocks = (kKeyNameCount + kKeyNameBlock - 1) / kKeyNameBlock;
// Room for the longest names in every entry, and the end mark that reading
// a name puts after it.
constexpr uint16_t kKeyNamePoolSize = kKeyNameCount * (kKeyNameHead + kKeyTextMax) + 1;
// Room after the entries for data that a resident copy keeps only with some
// settings (KeepAfterKeyNames).
constexpr uint16_t kKeyPoolSpare = 512;

// Filled once at start-up, read-only afterwards. The pool comes last but for
// lastName, which only the start uses, so that a copy that stays resident
// can keep only its first `kept` bytes.
struct KeyNameTable {
    uint16_t count;
    uint16_t used;  // bytes of the pool the entries fill
    uint16_t kept;  // the entries and what KeepAfterKeyNames placed after them
    uint16_t blockStart[kKeyNameBlocks];  // where each block begins in the pool
    // The marks (KeyNameMark) of each block's names together: a search
    // passes over a block that lacks a bit of the text's mark.
    uint32_t blockMarks[kKeyNameBlocks];
    // Whether some name holds a TAB. The numeric form always does, so
    // without such a name it is never searched for.
    bool tabInNames;
    uint8_t pool[kKeyNamePoolSize + kKeyPoolSpare];
    // The name of the last entry added, which the next one is coded
    // against. Only the start uses it: it lies past what a copy keeps.
    char lastName[kKeyTextMax + 1];
};

// The entries in the order of the file: the first, and the one after
// `entry`; an entry's code, and its name: SpellKeyName completes `name`,
// which holds the previous entry's name (nothing before the first entry),
// into this entry's, without an end mark, and gives its length.
inline const uint8_t* FirstKeyName(const KeyNameTable& table) { return table.pool; }
inline uint16_t KeyNameShared(const uint8_t* entry) { return entry[0] >> 4; }
inline uint16_t KeyNameRestLength(const uint8_t* entry) { return entry[0] & 0xF; }
inline const char* KeyNameRest(const uint8_t* entry) { return reinterpret_cast<const char*>(entry + kKeyNameHead); }
inline const uint8_t* NextKeyName(const uint8_t* entry) { return entry + kKeyNameHead + KeyNameRestLength(entry); }
inline KeyCode KeyNameCode(const uint8_t* entry) { return static_cast<KeyCode>(entry[1] | (entry[2] << 8)); }
uint16_t SpellKeyName(const uint8_t* entry, char* name);

// What a name of `length` characters is like, in two bits: its length
// (bits 0 to 15) and its first character, in sixteen classes (bits 16 to 31).
inline uint32_t KeyNameMark(const char* name, uint16_t length) {
    return 1ul << length | 1ul << (16 + (static_cast<uint8_t>(name[0]) & 0xF));
}

// Adding an entry: its name (at most kKeyTextMax characters, and an end
// mark) goes to NewKeyNameText, then AddKeyName takes it with its code.
// The table must hold fewer than kKeyNameCount entries.
inline char* NewKeyNameText(KeyNameTable& table) {
    return reinterpret_cast<char*>(table.pool + table.used + kKeyNameHead);
}
void AddKeyName(KeyNameTable& table, KeyCode code);

// Places `size` bytes (at most kKeyPoolSpare) right after the entries, among
// what a resident copy keeps; byte-aligned, for text. A later call takes the
// place of the earlier one.
uint8_t* KeepAfterKeyNames(KeyNameTable& table, uint16_t size);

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
