// real-bench: nanoseconds per Real operation on this host, with native
// double beside it for scale. Operands are time-like values (1e-6 .. 1e9).
#include "platform/real.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

const int Count = 1 << 12;  // operands per pass, small enough to stay in cache

// Each body stores its sum here; because the variable is volatile, the compiler must keep the
// store and so cannot drop the loops whose results feed it.
volatile uint64_t Sink;

// The body must return how many operations it did. The figure is a mean that includes loading the
// operands, the loop and the summing.
template <typename Body>
void Measure(const char* name, Body body) {
    const auto start = std::chrono::steady_clock::now();
    long long operations = 0;
    std::chrono::duration<double> elapsed{};
    do {
        // The clock is read once per 64 passes, 262144 operations for a body returning 4096, so
        // its own cost hardly shows.
        for (int pass = 0; pass < 64; ++pass) operations += body();
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.2);
    std::printf("%-24s %8.2f ns/op\n", name, elapsed.count() * 1e9 / static_cast<double>(operations));
}

}  // namespace

int main() {
    // The fixed seed gives the same operands on each run.
    std::mt19937_64 random(1);
    // Drawing the exponent evenly gives small magnitudes as much weight as large ones.
    std::uniform_real_distribution<double> decade(-6.0, 9.0);
    std::vector<double> x(Count), y(Count);
    std::vector<Real> a(Count), b(Count);
    std::vector<int64_t> counts(Count);
    for (int i = 0; i < Count; ++i) {
        x[i] = std::pow(10.0, decade(random));
        // About half the pairs differ in sign; the rest differ by one part in ten million, so
        // their subtraction cancels most leading digits.
        y[i] = (random() & 1) ? -std::pow(10.0, decade(random)) : x[i] * 1.0000001;
        std::memcpy(&a[i].bits, &x[i], 8);
        std::memcpy(&b[i].bits, &y[i], 8);
        // The remainder is taken before the OR, so shifts are odd, 1 to 63: 6 becomes 7, 0 becomes
        // 1. Shifting by at least one keeps the count non-negative as int64_t.
        counts[i] = static_cast<int64_t>(random() >> (random() % 64 | 1));
    }

    auto binary = [&](auto operation) {
        // The operation is copied because the returned lambda outlives the parameter.
        return [&, operation]() {
            uint64_t sum = 0;
            for (int i = 0; i < Count; ++i) sum += operation(a[i], b[i]).bits;
            Sink = sum;
            return Count;
        };
    };
    Measure("add", binary([](Real p, Real q) { return p + q; }));
    Measure("subtract", binary([](Real p, Real q) { return p - q; }));
    Measure("multiply", binary([](Real p, Real q) { return p * q; }));
    Measure("divide", binary([](Real p, Real q) { return p / q; }));
    Measure("less", [&]() {
        uint64_t sum = 0;
        for (int i = 0; i < Count; ++i) sum += a[i] < b[i];
        Sink = sum;
        return Count;
    });
    Measure("equal", [&]() {
        uint64_t sum = 0;
        // No pair is equal, so only the unequal outcome is timed.
        for (int i = 0; i < Count; ++i) sum += a[i] == b[i];
        Sink = sum;
        return Count;
    });
    Measure("from int64", [&]() {
        uint64_t sum = 0;
        for (int i = 0; i < Count; ++i) sum += RealFromInt64(counts[i]).bits;
        Sink = sum;
        return Count;
    });
    Measure("round half away", [&]() {
        uint64_t sum = 0;
        for (int i = 0; i < Count; ++i) sum += RoundHalfAwayFromZero(a[i]).bits;
        Sink = sum;
        return Count;
    });
    Measure("fixed text 10.3", [&]() {
        char text[32];
        uint64_t sum = 0;
        for (int i = 0; i < Count; ++i) {
            RealToFixedText(a[i], 3, 10, text, sizeof text);
            sum += static_cast<unsigned char>(text[0]);
        }
        Sink = sum;
        return Count;
    });

    auto native = [&](auto operation) {
        return [&, operation]() {
            double sum = 0;
            // Summing costs a double addition per operation, included in the native figures.
            for (int i = 0; i < Count; ++i) sum += operation(x[i], y[i]);
            uint64_t bits;
            std::memcpy(&bits, &sum, 8);
            Sink = bits;
            return Count;
        };
    };
    Measure("double add (native)", native([](double p, double q) { return p + q; }));
    Measure("double divide (native)", native([](double p, double q) { return p / q; }));
    return 0;
}
