// The command-line tail: the arguments split from PSP:80h, and the extra
// arguments the settings take (a delay, a command directory, which is
// entered or created).
#include "config/settings.h"
#include "tests/fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string tail = fuzz::Text(data, size < 126 ? size : 126);
    fuzz::Run({{"C:\\KOVRIN.INI", "COMIRQ=4\r\n"}}, tail, [](Program& program) {
        char argument[128];
        const uint8_t count = ArgumentCount(program.dos.ProgramPsp);
        for (uint16_t i = 0; i <= count + 1u; ++i)
            GetArgument(program.dos.ProgramPsp, static_cast<uint8_t>(i), argument, sizeof argument);
        LoadSettings(program);
    });
    return 0;
}
