#include "tools/former-bench/oracle.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// RC-MM as the corpus sends it: a 417 us leader mark and a 278 us space,
// then twelve symbols of a 167 us mark and one of four spaces, and a stop
// mark.
const double kMarkUs = 167;
const double kSpacesUs[4] = {278, 444, 611, 778};
const int kSymbols = 12;
const uint32_t kCommands[6] = {0x0C, 0x0D, 0x20, 0x21, 0x5A, 0xF3};

typedef std::vector<int> Symbols;

// The symbol whose length (a space, plus `mark` before it) lies nearest.
int Nearest(double value, double mark) {
    int best = 0;
    for (int s = 1; s < 4; ++s) {
        if (std::fabs(value - mark - kSpacesUs[s]) < std::fabs(value - mark - kSpacesUs[best])) best = s;
    }
    return best;
}

// Every way of placing the mark starts where the protocol puts them, each
// seen within `window` after its place, for a phase on a grid of one
// microsecond: the symbols that the most phases give (a phase being as
// likely as any other), empty when none does. With `useEnds`, every mark
// end must also lie within `endJitter` of the same window after its mark
// start's place and the mark's length, for some length on a grid of two
// microseconds.
Symbols ReadLattice(const std::vector<double>& starts, const std::vector<double>& ends, double window,
                    double endJitter, bool useEnds) {
    std::vector<std::pair<Symbols, int>> votes;
    for (double phase = -window; phase <= 0; phase += 1) {
        Symbols symbols;
        std::vector<double> places = {0};
        for (int k = 0; k < kSymbols; ++k) {
            const double seen = starts[k + 1] - starts[0] - phase;
            int symbol = -1;
            for (int s = 0; s < 4 && symbol < 0; ++s) {
                const double r = seen - places[k] - kMarkUs - kSpacesUs[s];
                if (r >= 0 && r < window) symbol = s;
            }
            if (symbol < 0) break;
            symbols.push_back(symbol);
            places.push_back(places[k] + kMarkUs + kSpacesUs[symbol]);
        }
        if (static_cast<int>(symbols.size()) != kSymbols) continue;
        int weight = 1;
        if (useEnds) {
            weight = 0;
            for (double mark = kMarkUs; mark <= kMarkUs + 200; mark += 2) {
                bool fits = true;
                for (size_t k = 0; k < ends.size() && fits; ++k) {
                    const double r = ends[k] - starts[0] - places[k] - mark - phase;
                    fits = r >= -endJitter && r < window + endJitter;
                }
                weight += fits;
            }
        }
        if (weight == 0) continue;
        bool found = false;
        for (auto& vote : votes) {
            if (vote.first == symbols) {
                vote.second += weight;
                found = true;
            }
        }
        if (!found) votes.push_back({symbols, weight});
    }
    Symbols best;
    int most = 0;
    for (const auto& vote : votes) {
        if (vote.second > most) {
            most = vote.second;
            best = vote.first;
        }
    }
    return best;
}

}  // namespace

OracleRow MeasureRcmmOracles(const Clock& clock, Receiver receiver, int presses, uint64_t seed) {
    const Protocol* rcmm = nullptr;
    for (const Protocol& protocol : Protocols()) {
        if (std::string(protocol.name) == "RC-MM") rcmm = &protocol;
    }
    std::mt19937_64 random(seed);
    const double tickUs = 1e6 / static_cast<double>(clock.hz);
    // Mark starts are seen up to 30 us late, mark ends also +-10 us off;
    // one microsecond more for the phase's grid.
    const double window = tickUs + 30 + 1;
    const double endJitter = 10;
    int bySymbol = 0, bySpace = 0, markStarts = 0, bothEdges = 0, total = 0;
    for (int button = 0; button < 6; ++button) {
        const uint32_t data = 0x2C3000 | (kCommands[button] << 2) | 1;
        Symbols sent;
        for (int k = kSymbols - 1; k >= 0; --k) sent.push_back(static_cast<int>((data >> (2 * k)) & 3));
        for (int press = 0; press < presses; ++press) {
            PressFrames frames;
            rcmm->press(button, press, frames);
            const std::vector<Burst> bursts = CapturePress(frames, receiver, clock, false, random);
            const std::vector<Burst::Change>& e = bursts[0].entries;
            ++total;
            if (e.size() < 2 * kSymbols + 4) continue;
            std::vector<double> us;
            for (const Burst::Change& change : e) us.push_back(static_cast<double>(change.stamp) * tickUs);
            std::vector<double> starts, ends;
            for (int k = 0; k <= kSymbols; ++k) {
                starts.push_back(us[2 + 2 * k]);
                ends.push_back(us[3 + 2 * k]);
            }
            Symbols symbols, spaces;
            for (int k = 0; k < kSymbols; ++k) {
                symbols.push_back(Nearest(starts[k + 1] - starts[k], kMarkUs));
                spaces.push_back(Nearest(starts[k + 1] - ends[k], 0));
            }
            bySymbol += symbols == sent;
            bySpace += spaces == sent;
            markStarts += ReadLattice(starts, ends, window, endJitter, false) == sent;
            bothEdges += ReadLattice(starts, ends, window, endJitter, true) == sent;
        }
    }
    const double scale = 100.0 / total;
    return {bySymbol * scale, bySpace * scale, markStarts * scale, bothEdges * scale};
}
