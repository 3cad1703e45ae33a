// Key names and key texts: the conversions a resident copy makes too.
#include "config/key_names.h"

#include "config/value_text.h"
#include "platform/text.h"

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
