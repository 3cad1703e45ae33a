// Key-name tables for tests: one built from a list of entries, and the
// entries of one read back in order.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/key_names.h"

namespace test {

// The order matters: the text is written into the place NewKeyNameText returns, and AddKeyName
// then takes the code for it.
inline void AddKeyNameText(KeyNameTable& table, const char* name, KeyCode code) {
    char* text = NewKeyNameText(table);
    std::strncpy(text, name, kKeyTextMax);
    // strncpy writes no terminator when the name has kKeyTextMax characters or more; such a name
    // is cut to that length.
    text[kKeyTextMax] = 0;
    AddKeyName(table, code);
}

inline KeyNameTable MakeKeyNames(std::initializer_list<std::pair<const char*, KeyCode>> entries) {
    KeyNameTable table{};
    for (const auto& e : entries) AddKeyNameText(table, e.first, e.second);
    return table;
}

inline KeyNameTable MakeKeyNames(const std::vector<std::pair<std::string, KeyCode>>& entries) {
    KeyNameTable table{};
    for (const auto& e : entries) AddKeyNameText(table, e.first.c_str(), e.second);
    return table;
}

inline std::vector<std::pair<std::string, KeyCode>> KeyNameEntries(const KeyNameTable& table) {
    std::vector<std::pair<std::string, KeyCode>> entries;
    char name[kKeyTextMax + 1];
    // Entries are reached only by stepping from one to the next, so `count` bounds the walk.
    const uint8_t* entry = FirstKeyName(table);
    // SpellKeyName fills `name` and its result serves as the length. The buffer is reused for each
    // entry, hence the string copy.
    for (uint16_t i = 0; i < table.count; ++i, entry = NextKeyName(entry))
        entries.emplace_back(std::string(name, SpellKeyName(entry, name)), KeyNameCode(entry));
    return entries;
}

}  // namespace test
