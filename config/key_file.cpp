// Reading the key-name file into the table at start-up. The whole unit is
// transient: a resident copy only looks names up (config/key_names.cpp).
#include "config/key_names.h"
#include "config/file_names.h"
#include "config/value_text.h"
#include "platform/guards.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/program.h"

// A number token; InvalidNumber when it is none, DosError with `dosError`
// set when reading fails.
static KeyFileResult ReadNumber(TextFile& file, char* token, uint16_t capacity, int16_t& value, DosResult& dosError) {
    dosError = SkipTextBlanks(file);
    if (dosError == kDosOk) dosError = ReadTextToken(file, token, capacity);
    if (dosError != kDosOk) return KeyFileResult::DosError;
    return ConvertInteger16(token, value) == 0 ? KeyFileResult::Ok : KeyFileResult::InvalidNumber;
}

// The name: after one separator character, the rest of the line, of which
// the first 15 characters count. A line end right after the scan code
// leaves the name empty.
static DosResult ReadEntryName(TextFile& file, char* name) {
    int16_t character;
    DosResult result = PeekTextChar(file, character);
    if (result == kDosOk && character != '\r' && character != '\n' && character != kEndOfText) result = ReadTextChar(file, character);
    bool gotLine;
    if (result == kDosOk) result = ReadTextLine(file, name, kKeyTextMax + 1, gotLine);
    TrimBlanks(name);
    return result;
}

// The name, read to NewKeyNameText, is coded against the last one of its
// block: only the characters after those they share stay, moved to the
// entry's head. A block's first name is coded against none.
void AddKeyName(KeyNameTable& table, KeyCode code) {
    uint8_t* entry = table.pool + table.used;
    char* name = NewKeyNameText(table);
    char* last = table.lastName;
    const uint16_t block = table.count / kKeyNameBlock;
    if (table.count % kKeyNameBlock == 0) {
        table.blockStart[block] = table.used;
        table.blockMarks[block] = 0;
        last[0] = 0;
    }
    uint16_t shared = 0;
    while (name[shared] != 0 && name[shared] == last[shared]) ++shared;
    uint16_t length = shared;
    for (; name[length] != 0; ++length) last[length] = name[length];
    last[length] = 0;
    for (uint16_t k = 0; k < length; ++k)
        if (name[k] == '\t') table.tabInNames = true;
    table.blockMarks[block] |= KeyNameMark(name, length);
    const uint16_t rest = static_cast<uint16_t>(length - shared);
    for (uint16_t k = 0; k < rest; ++k) name[k] = name[shared + k];
    entry[0] = static_cast<uint8_t>(shared << 4 | rest);
    entry[1] = static_cast<uint8_t>(code);
    entry[2] = static_cast<uint8_t>(code >> 8);
    table.used = static_cast<uint16_t>(table.used + kKeyNameHead + rest);
    table.kept = table.used;
    ++table.count;
}

uint8_t* KeepAfterKeyNames(KeyNameTable& table, uint16_t size) {
    table.kept = static_cast<uint16_t>(table.used + size);
    return table.pool + table.used;
}

KeyFileResult ReadKeyNames(TextFile& file, KeyNameTable& table, char* token, uint16_t tokenCapacity,
                           DosResult& dosError) {
    table.count = 0;
    table.used = 0;
    table.kept = 0;
    table.tabInNames = false;
    dosError = SkipTextLine(file);
    if (dosError != kDosOk) return KeyFileResult::DosError;
    while (table.count < kKeyNameCount) {
        bool remains = false;
        dosError = TextRemains(file, remains);
        if (dosError != kDosOk) return KeyFileResult::DosError;
        if (!remains) break;
        int16_t character = 0;
        int16_t scan = 0;
        KeyFileResult result = ReadNumber(file, token, tokenCapacity, character, dosError);
        if (result == KeyFileResult::Ok) result = ReadNumber(file, token, tokenCapacity, scan, dosError);
        if (result != KeyFileResult::Ok) return result;
        dosError = ReadEntryName(file, NewKeyNameText(table));
        if (dosError != kDosOk) return KeyFileResult::DosError;
        AddKeyName(table, static_cast<KeyCode>((static_cast<uint16_t>(scan) << 8) | static_cast<uint16_t>(character)));
    }
    return KeyFileResult::Ok;
}

// Reads the key file with the program's PSP current; false when it cannot
// be opened.
static bool ReadKeyFile(Program& program, KeyFileResult& result, DosResult& dosError) {
    ConfigWork& work = program.configWork;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "key", work.fileName);
    if (OpenTextFile(work.file, work.fileName) != kDosOk) return false;
    result = ReadKeyNames(work.file, program.keyNames, work.line, sizeof work.line, dosError);
    if (result == KeyFileResult::Ok) {
        dosError = CloseTextFile(work.file);
        if (dosError != kDosOk) result = KeyFileResult::DosError;
    }
    if (result != KeyFileResult::Ok) AbandonTextFile(work.file);
    return true;
}

void LoadKeyNames(Program& program) {
    ConfigWork& work = program.configWork;
    KeyFileResult result = KeyFileResult::Ok;
    DosResult dosError = kDosOk;
    if (!ReadKeyFile(program, result, dosError)) {
        CopyText(work.line, sizeof work.line, "Key file \"");
        AppendText(work.line, sizeof work.line, work.fileName);
        AppendText(work.line, sizeof work.line, "\" not found.");
        WriteLine(program.console, work.line);
        EndProgram(program.console, 0);
    }
    if (result != KeyFileResult::Ok)
        RuntimeError(program.console, result == KeyFileResult::InvalidNumber ? kErrorInvalidNumber : dosError,
                     "LoadKeyNames");
}
