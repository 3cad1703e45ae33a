#include "config/key_names.h"

#include "config/file_names.h"
#include "config/value_text.h"
#include "platform/guards.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/program.h"
#include "platform/transient.h"

void KeyCodeToText(const KeyNameTable& table, KeyCode code, char* text) {
    const uint8_t* entry = FirstKeyName(table);
    for (uint16_t i = 0; i < table.count && i < kKeyNameCount; ++i, entry = NextKeyName(entry)) {
        if (KeyNameCode(entry) == code) {
            const uint16_t length = KeyNameLength(entry);
            const char* name = KeyNameChars(entry);
            for (uint16_t k = 0; k < length; ++k) text[k] = name[k];
            text[length] = 0;
            return;
        }
    }
    text[0] = 0;
    AppendUnsigned(text, kKeyTextMax + 1, code & 0xFF);
    AppendChar(text, kKeyTextMax + 1, '\t');
    AppendUnsigned(text, kKeyTextMax + 1, code >> 8);
}

// Whether the entry is named exactly `text` of `length` characters: its
// length and its last character pass over nearly every other entry without
// comparing the names.
static bool NamedAs(const uint8_t* entry, const char* text, uint16_t length) {
    if (KeyNameLength(entry) != length) return false;
    const char* name = KeyNameChars(entry);
    if (length == 0) return true;
    if (name[length - 1] != text[length - 1]) return false;
    for (uint16_t k = 0; k + 1 < length; ++k)
        if (name[k] != text[k]) return false;
    return true;
}

// The first entry named `text`, or none. Only the blocks that may hold a
// name of the text's length are searched, in order.
static const uint8_t* FindNamedEntry(const KeyNameTable& table, const char* text) {
    const uint16_t length = TextLength(text);
    if (length > kKeyTextMax) return nullptr;  // longer than any name
    const uint16_t count = table.count < kKeyNameCount ? table.count : kKeyNameCount;
    uint32_t skipped = table.blocksWithoutLength[length];
    for (uint16_t block = 0; block * kKeyNameBlock < count; ++block, skipped >>= 1) {
        if (skipped & 1) continue;
        const uint8_t* entry = table.pool + table.blockStart[block];
        uint16_t inBlock = count - block * kKeyNameBlock;
        if (inBlock > kKeyNameBlock) inBlock = kKeyNameBlock;
        for (; inBlock != 0; --inBlock, entry = NextKeyName(entry))
            if (NamedAs(entry, text, length)) return entry;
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

TRANSIENT_CODE void AddKeyName(KeyNameTable& table, KeyCode code) {
    uint8_t* entry = table.pool + table.used;
    const uint16_t length = TextLength(NewKeyNameText(table));
    if (table.count % kKeyNameBlock == 0) table.blockStart[table.count / kKeyNameBlock] = table.used;
    entry[0] = static_cast<uint8_t>(length);
    entry[1] = static_cast<uint8_t>(code);
    entry[2] = static_cast<uint8_t>(code >> 8);
    table.blocksWithoutLength[length] &= ~(1u << (table.count / kKeyNameBlock));
    table.used = static_cast<uint16_t>(table.used + kKeyNameHead + length);
    ++table.count;
}

TRANSIENT_CODE KeyFileResult ReadKeyNames(TextFile& file, KeyNameTable& table, char* token, uint16_t tokenCapacity,
                           DosResult& dosError) {
    table.count = 0;
    table.used = 0;
    for (uint32_t& blocks : table.blocksWithoutLength) blocks = 0xFFFFFFFFu;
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
