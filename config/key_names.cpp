#include "config/key_names.h"

#include "config/file_names.h"
#include "config/value_text.h"
#include "platform/guards.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/program.h"
#include "platform/transient.h"

uint16_t SpellKeyName(const uint8_t* entry, char* name) {
    const uint16_t shared = KeyNameShared(entry);
    const uint16_t rest = KeyNameRestLength(entry);
    const char* chars = KeyNameRest(entry);
    for (uint16_t k = 0; k < rest; ++k) name[shared + k] = chars[k];
    return static_cast<uint16_t>(shared + rest);
}

void KeyCodeToText(const KeyNameTable& table, KeyCode code, char* text) {
    const uint8_t* entry = FirstKeyName(table);
    for (uint16_t i = 0; i < table.count; ++i, entry = NextKeyName(entry)) {
        const uint16_t length = SpellKeyName(entry, text);
        if (KeyNameCode(entry) == code) {
            text[length] = 0;
            return;
        }
    }
    text[0] = 0;
    AppendUnsigned(text, kKeyTextMax + 1, code & 0xFF);
    AppendChar(text, kKeyTextMax + 1, '\t');
    AppendUnsigned(text, kKeyTextMax + 1, code >> 8);
}

// The first entry named `text`, or none, without spelling a name out:
// `matched` counts the leading characters the text shares with the entry's
// name. An entry that shares more with the previous name than the text did
// differs from the text where the previous name did, and one that shares
// fewer differs right there: both are passed over by their head alone. Only
// one that shares as many is compared, from there. No name holds an end
// mark, so the text's stops the comparison.
static const uint8_t* FindNamedEntry(const KeyNameTable& table, const char* text) {
    uint8_t matched = 0;
    const uint8_t* entry = FirstKeyName(table);
    for (uint16_t left = table.count; left != 0; --left, entry = NextKeyName(entry)) {
        const uint8_t shared = static_cast<uint8_t>(KeyNameShared(entry));
        if (shared != matched) {
            if (shared < matched) matched = shared;
            continue;
        }
        const char* chars = KeyNameRest(entry);
        const char* const end = chars + KeyNameRestLength(entry);
        while (chars != end && *chars == text[matched]) {
            ++chars;
            ++matched;
        }
        if (chars == end && text[matched] == 0) return entry;
    }
    return nullptr;
}

KeyCode KeyTextToCode(const KeyNameTable& table, const char* text) {
    const uint8_t* named = FindNamedEntry(table, text);
    if (named != nullptr) return KeyNameCode(named);
    int32_t whole = 0;
    uint16_t stop = ConvertInteger(text, whole);
    if (stop == 0) return 0;  // a bare number is no key text
    // The character at `stop` separates the character code from at most
    // three digits of the scan code.
    int16_t character = 0;
    int16_t scan = 0;
    if (ConvertInteger16N(text, static_cast<uint16_t>(stop - 1), character) != 0) character = 0;
    uint16_t length = TextLength(text);
    if (stop < length) {
        if (ConvertInteger16N(text + stop, 3, scan) != 0) scan = 0;
    }
    return static_cast<KeyCode>((static_cast<uint16_t>(scan) << 8) | static_cast<uint16_t>(character));
}

// A number token; false when it is none.
TRANSIENT_CODE static KeyFileResult ReadNumber(TextFile& file, char* token, uint16_t capacity, int16_t& value, DosResult& dosError) {
    dosError = SkipTextBlanks(file);
    if (dosError == kDosOk) dosError = ReadTextToken(file, token, capacity);
    if (dosError != kDosOk) return KeyFileResult::DosError;
    return ConvertInteger16(token, value) == 0 ? KeyFileResult::Ok : KeyFileResult::InvalidNumber;
}

// The name: after one separator character, the rest of the line, of which
// the first 15 characters count. A line end right after the scan code
// leaves the name empty.
TRANSIENT_CODE static DosResult ReadEntryName(TextFile& file, char* name) {
    int16_t character;
    DosResult result = PeekTextChar(file, character);
    if (result == kDosOk && character != '\r' && character != '\n' && character != kEndOfText) result = ReadTextChar(file, character);
    bool gotLine;
    if (result == kDosOk) result = ReadTextLine(file, name, kKeyTextMax + 1, gotLine);
    TrimBlanks(name);
    return result;
}

// The name, read to NewKeyNameText, is coded against the last one: only
// the characters after those they share stay, moved to the entry's head.
TRANSIENT_CODE void AddKeyName(KeyNameTable& table, KeyCode code) {
    uint8_t* entry = table.pool + table.used;
    char* name = NewKeyNameText(table);
    char* last = table.lastName;
    uint16_t shared = 0;
    while (name[shared] != 0 && name[shared] == last[shared]) ++shared;
    uint16_t length = shared;
    for (; name[length] != 0; ++length) last[length] = name[length];
    last[length] = 0;
    const uint16_t rest = static_cast<uint16_t>(length - shared);
    for (uint16_t k = 0; k < rest; ++k) name[k] = name[shared + k];
    entry[0] = static_cast<uint8_t>(shared << 4 | rest);
    entry[1] = static_cast<uint8_t>(code);
    entry[2] = static_cast<uint8_t>(code >> 8);
    table.used = static_cast<uint16_t>(table.used + kKeyNameHead + rest);
    table.kept = table.used;
    ++table.count;
}

TRANSIENT_CODE uint8_t* KeepAfterKeyNames(KeyNameTable& table, uint16_t size) {
    table.kept = static_cast<uint16_t>(table.used + size);
    return table.pool + table.used;
}

TRANSIENT_CODE KeyFileResult ReadKeyNames(TextFile& file, KeyNameTable& table, char* token, uint16_t tokenCapacity,
                           DosResult& dosError) {
    table.count = 0;
    table.used = 0;
    table.kept = 0;
    table.lastName[0] = 0;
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
TRANSIENT_CODE static bool ReadKeyFile(Program& program, KeyFileResult& result, DosResult& dosError) {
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

TRANSIENT_CODE void LoadKeyNames(Program& program) {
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
