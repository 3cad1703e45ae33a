// The key-name file, read at every start, and the table it gives looked up
// both ways: every entry's name gives the code of the first entry with that
// name, and every code the name of the first entry with it, whatever names
// the file holds.
#include "tests/fuzz/fuzz_pc.h"
#include "tests/support/key_name_table.h"

namespace {

void CheckLookups(const KeyNameTable& table) {
    const auto entries = test::KeyNameEntries(table);
    char text[kKeyTextMax + 1];
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t named = 0;
        while (entries[named].first != entries[i].first) ++named;
        if (KeyTextToCode(table, entries[i].first.c_str()) != entries[named].second) std::abort();
        size_t coded = 0;
        while (entries[coded].second != entries[i].second) ++coded;
        KeyCodeToText(table, entries[i].second, text);
        if (entries[coded].first != text) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run({{"C:\\KOVRIN.KEY", fuzz::Text(data, size)}}, "", [](Program& program) {
        LoadKeyNames(program);
        CheckLookups(program.keyNames);
    });
    return 0;
}
