// The settings file: every line of it read by the program's own reader.
#include "config/settings.h"
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run({{"C:\\KOVRIN.INI", fuzz::Text(data, size)}}, " -x", [](Program& program) { LoadSettings(program); });
    return 0;
}
