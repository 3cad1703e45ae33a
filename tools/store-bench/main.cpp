// Prints the host time per call of a lookup in a command index of 1000 lines
// (its first and its last code, and a code it lacks) and of loading a command
// file of 1000 steps, run in the simulated PC, with the DOS calls each call
// makes: the file services by function, and the quick ones (PSP, DTA).
// Writes the files of STBENCH.EXE into a temporary drive C:.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/command_line.h"
#include "platform/dos_context.h"
#include "sim/sim_pc.h"
#include "sim/temp_dir.h"
#include "tools/bench-common/nanoseconds_per_call.h"
#include "tools/store-bench/store_files.h"

namespace {

std::string ShippedKeyNames() {
    std::ifstream in(KOVRIN_SOURCE_DIR "/dist/KOVRIN.KEY", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the quick DOS calls take virtual time, one nanosecond each, so that
// the clock counts them; nothing else moves it.
void CountQuickCallsByClock(sim::SimPc& pc) {
    sim::Costs& costs = pc.costs();
    costs = sim::Costs{};
    costs.port = costs.far = costs.cpu = costs.tsc = costs.bios = costs.dos = 0;
    costs.dosSimple = 1;
}

// The DOS calls of one call: "3Dh 1, 3Fh 155, 3Eh 1; quick 3".
std::string DosCalls(sim::SimPc& pc, const std::function<void()>& call) {
    uint64_t before[256];
    for (int f = 0; f < 256; ++f) before[f] = pc.DosCallCount(static_cast<uint8_t>(f));
    const uint64_t start = pc.Now();
    call();
    const uint64_t quick = pc.Now() - start;
    std::string text;
    uint64_t total = quick;
    for (int f = 0; f < 256; ++f) {
        const uint64_t n = pc.DosCallCount(static_cast<uint8_t>(f)) - before[f];
        if (n == 0) continue;
        char part[32];
        std::snprintf(part, sizeof part, "%s%02Xh %llu", text.empty() ? "" : ", ", f,
                      static_cast<unsigned long long>(n));
        text += part;
        total += n;
    }
    char tail[48];
    std::snprintf(tail, sizeof tail, "; quick %llu; all %llu", static_cast<unsigned long long>(quick),
                  static_cast<unsigned long long>(total));
    return text + tail;
}

}  // namespace

int main() {
    sim::TempDir drive;
    sim::SimPc pc(drive.path());
    pc.WriteFile("C:\\STBENCH.KEY", ShippedKeyNames());
    CountQuickCallsByClock(pc);
    auto program = std::make_unique<Program>();
    int status = 0;
    pc.RunProcess("C:\\STBENCH.EXE", "", [&] {
        Program& p = *program;
        p.dos.ProgramPsp = GetPsp();
        p.dos.ProgramDta = GetDta();
        GetArgument(p.dos.ProgramPsp, 0, p.ExePath, sizeof p.ExePath);
        const char* failure = "";
        if (!PrepareStoreBench(p, failure)) {
            std::printf("setup failed: %s\n", failure);
            status = 1;
            return;
        }
        std::printf("files: STBENCH.LST %zu bytes, NAMED.CMD %zu bytes, UNNAMED.CMD %zu bytes\n",
                    pc.ReadFile("C:\\STBENCH.LST").size(), pc.ReadFile("C:\\NAMED.CMD").size(),
                    pc.ReadFile("C:\\UNNAMED.CMD").size());
        std::printf("%-15s %12s  %s\n", "call", "host ns", "DOS calls (file services by AH; quick: PSP, DTA)");
        for (int which = 0; which < kStoreCases; ++which) {
            bool ok = true;
            const std::string calls = DosCalls(pc, [&] { ok = RunStoreCase(p, which); });
            const double ns = NanosecondsPerCall([&] { ok = RunStoreCase(p, which) && ok; });
            std::printf("%-15s %12.0f  %s%s\n", StoreCaseName(which), ns, calls.c_str(), ok ? "" : "  FAILED");
            if (!ok) status = 1;
        }
    });
    return status;
}
