// RLBENCH.EXE: time-stamp-counter counts per Real operation in the DOS build,
// and a check of its results. Three operand sets: timer counts over the
// counter frequency (what code forming divides), time-like quotients of
// nearby counts (its subtractions and comparisons) and random finite bit
// patterns over the whole range, subnormals included. Each line gives the
// fewest counts per call (the calling loop included) and a hash of the
// results, which tools/real-bench/dos_bench.py checks against the host's
// native double. Negation, a call that does next to nothing, shows what the
// call and the loop cost. Writes RLBENCH.TXT and the screen.
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/real.h"
#include "platform/text.h"
#include "tools/bench-common/fewest_counts.h"
#include "tools/bench-common/report.h"

namespace {

constexpr int kRuns = 5;
constexpr int kPairs = 32;
constexpr uint32_t kCounterHz = 1193180;

struct Pairs {
    Real a[kPairs];
    Real b[kPairs];
};

struct Bench {
    Pairs countOverHz, time, mixed;
    Real results[kPairs];
    bool flags[kPairs];
    uint64_t random;
    char report[900];
};

Bench bench;

// The same generator as dos_bench.py's: 64-bit linear congruential, high half.
uint32_t NextRandom() {
    bench.random = bench.random * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(bench.random >> 32);
}

void BuildPairs() {
    const Real hz = RealFromUint32(kCounterHz);
    for (int i = 0; i < kPairs; ++i) {
        const uint32_t count = NextRandom() >> 4;
        const uint32_t later = count + (NextRandom() >> 20);
        bench.countOverHz.a[i] = RealFromUint32(count);
        bench.countOverHz.b[i] = hz;
        bench.time.a[i] = RealFromUint32(later) / hz;
        bench.time.b[i] = RealFromUint32(count) / hz;
    }
    for (int i = 0; i < kPairs; ++i) {
        for (int k = 0; k < 2; ++k) {
            uint64_t bits;
            do {
                bits = (static_cast<uint64_t>(NextRandom()) << 32) | NextRandom();
            } while (((bits >> 52) & 0x7FF) == 0x7FF || (bits & 0x7FFFFFFFFFFFFFFFull) == 0);
            (k == 0 ? bench.mixed.a : bench.mixed.b)[i] = RealFromBits(bits);
        }
    }
}

// FNV-1a over the 64-bit results.
uint64_t Hash(const Real* results) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < kPairs; ++i) hash = (hash ^ results[i].bits) * 0x100000001B3ull;
    return hash;
}
uint64_t Hash(const bool* flags) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < kPairs; ++i) hash = (hash ^ (flags[i] ? 1u : 0u)) * 0x100000001B3ull;
    return hash;
}

void AppendHex(uint64_t value) {
    char digits[17];
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 15];
        value >>= 4;
    }
    digits[16] = 0;
    AppendText(bench.report, sizeof bench.report, digits);
}

void Report(const char* name, uint32_t counts, uint32_t empty, uint64_t hash) {
    AppendText(bench.report, sizeof bench.report, name);
    AppendChar(bench.report, sizeof bench.report, ' ');
    AppendUnsigned(bench.report, sizeof bench.report, (counts - empty) / kPairs);
    AppendChar(bench.report, sizeof bench.report, ' ');
    AppendHex(hash);
    AppendText(bench.report, sizeof bench.report, "\r\n");
}

uint32_t EmptyLoop() {
    return FewestCounts(kRuns, [] {
        for (int i = 0; i < kPairs; ++i) bench.results[i] = bench.time.a[i];
    });
}

template <class Operation>
void TimeArithmetic(const char* name, const Pairs& pairs, uint32_t empty, Operation operation) {
    const uint32_t counts = FewestCounts(kRuns, [&] {
        for (int i = 0; i < kPairs; ++i) bench.results[i] = operation(pairs.a[i], pairs.b[i]);
    });
    Report(name, counts, empty, Hash(bench.results));
}

void TimeLess(const char* name, const Pairs& pairs, uint32_t empty) {
    const uint32_t counts = FewestCounts(kRuns, [&] {
        for (int i = 0; i < kPairs; ++i) bench.flags[i] = pairs.a[i] < pairs.b[i];
    });
    Report(name, counts, empty, Hash(bench.flags));
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    Bench& b = bench;
    b.random = 1;
    b.report[0] = 0;
    BuildPairs();
    const uint32_t empty = EmptyLoop();
    const auto divide = [](Real p, Real q) { return p / q; };
    const auto multiply = [](Real p, Real q) { return p * q; };
    const auto add = [](Real p, Real q) { return p + q; };
    const auto subtract = [](Real p, Real q) { return p - q; };
    const auto negate = [](Real p, Real) { return -p; };
    TimeArithmetic("time-negate", b.time, empty, negate);
    TimeArithmetic("count/hz-divide", b.countOverHz, empty, divide);
    TimeArithmetic("time-divide", b.time, empty, divide);
    TimeArithmetic("time-multiply", b.time, empty, multiply);
    TimeArithmetic("time-add", b.time, empty, add);
    TimeArithmetic("time-subtract", b.time, empty, subtract);
    TimeLess("time-less", b.time, empty);
    TimeArithmetic("mixed-divide", b.mixed, empty, divide);
    TimeArithmetic("mixed-multiply", b.mixed, empty, multiply);
    TimeArithmetic("mixed-add", b.mixed, empty, add);
    TimeArithmetic("mixed-subtract", b.mixed, empty, subtract);
    TimeLess("mixed-less", b.mixed, empty);
    ReportAndExit("RLBENCH.TXT", b.report, 0);
}
