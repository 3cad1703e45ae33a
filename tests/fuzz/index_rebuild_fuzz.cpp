// The rebuild of the command index from up to four command files (the
// input's parts between "====" lines), then the lookup of the code the
// first file's line gave.
#include "commands/command_index.h"
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzz::Parts(fuzz::Text(data, size), 4);
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < parts.size(); ++i) files.push_back({std::string("C:\\") + static_cast<char>('A' + i) + ".CMD", parts[i]});
    fuzz::Run(files, "", [](Program& program) {
        UpdateIndex(program, "", "");
        CommandWork& work = program.commandWork;
        const char* at = std::strstr(program.commandWork.line, "Code=");
        char code[21] = {};
        if (at != nullptr) std::strncpy(code, at + 5, 20);
        char path[kFileNameMax + 1];
        FindCommandFile(program, code, path);
        (void)work;
    });
    return 0;
}
