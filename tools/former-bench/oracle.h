// Readers of RC-MM frames that know the protocol and its timing: how far a
// reader that knew everything but the jitter and the clock's phase could
// get on the same presses, for comparison with the formers.
#pragma once
#include <cstdint>

#include "tools/former-bench/corpus.h"

// Shares of the presses (first bursts) whose twelve symbols each reader
// gets right.
struct OracleRow {
    double bySymbol;     // each symbol from its mark start to the next
    double bySpace;      // each symbol from its space alone, as sent
    double markStarts;   // the symbol sums from every mark start at a common phase
    double bothEdges;    // and from every mark end, at a common mark length
};

OracleRow MeasureRcmmOracles(const Clock& clock, Receiver receiver, int presses, uint64_t seed);
