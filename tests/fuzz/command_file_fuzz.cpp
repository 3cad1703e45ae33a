// A command file loaded into the Action, as a received code's execution does.
#include "commands/command_file.h"
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run({{"C:\\T.CMD", fuzz::Text(data, size)}}, "", [](Program& program) {
        ReadCommandFile(program, "C:\\T.CMD");
    });
    return 0;
}
