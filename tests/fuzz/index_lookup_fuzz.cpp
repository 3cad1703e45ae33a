// The lookup of a code in the command index: the input's first line is the
// code, the rest the index file.
#include "commands/command_index.h"
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::Text(data, size);
    const size_t end = text.find('\n');
    std::string code = text.substr(0, end == std::string::npos ? text.size() : end).substr(0, 20);
    code = code.substr(0, code.find('\0'));
    const std::string index = end == std::string::npos ? "" : text.substr(end + 1);
    fuzz::Run({{"C:\\KOVRIN.LST", index}}, "", [&](Program& program) {
        char path[kFileNameMax + 1];
        FindCommandFile(program, code.c_str(), path);
    });
    return 0;
}
