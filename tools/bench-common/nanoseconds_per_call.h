// The host benchmarks' measure: nanoseconds per call, over as many calls as
// fill at least 0.2 seconds.
#pragma once
#include <chrono>

template <class Call>
double NanosecondsPerCall(Call call) {
    int rounds = 1;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) call();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (ns > 2e8) return ns / rounds;
        rounds *= 2;
    }
}
