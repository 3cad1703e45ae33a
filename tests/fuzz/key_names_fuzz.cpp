// The key-name file, read at every start.
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run({{"C:\\KOVRIN.KEY", fuzz::Text(data, size)}}, "", [](Program& program) { LoadKeyNames(program); });
    return 0;
}
