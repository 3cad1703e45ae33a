// kovrin-decode's mode2 reader, burst cutter and the code forming behind it.
#include "tests/fuzz/decode_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeInput(data, size, false);
    return 0;
}
