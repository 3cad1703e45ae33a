// former-bench: how stable and how distinct the codes are that the default
// former, the robust former and a short/equal/long comparison hash form
// from synthetic presses of common protocols, for every clock, receiver
// model and polarity. Prints figures only.
//
//   former-bench [--presses N] [--receiver typical|harsh|both]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "tools/former-bench/corpus.h"
#include "tools/former-bench/oracle.h"

namespace {

// The scheme common in hobby IR libraries: each interval against the one
// two before it, shorter (0), about equal (1) or longer (2) by a fifth,
// FNV-1a over the symbols. Bursts of 11 changes or fewer give nothing, as
// for the two formers.
std::string ComparisonHash(const PulseBuffer& pulses) {
    // The index of the last change equals the number of intervals: 12 changes give n = 11, the
    // shortest burst that is hashed.
    const int n = pulses.LastEdgeIndex;
    if (n <= 10) return "";
    std::vector<int64_t> d;
    for (int i = 0; i < n; ++i) d.push_back(PulseStep(pulses, i));
    uint32_t hash = 2166136261u;
    for (size_t i = 2; i < d.size(); ++i) {
        const int64_t older = d[i - 2], newer = d[i];
        // Cross-multiplied to stay in integers. With older = 560 and newer = 1690, 5600 < 13520
        // gives 2; swapped, it gives 0; 560 against 600 passes neither test and gives 1. Only the
        // ratio counts, so the clock's unit cancels out, apart from its rounding. Going back two
        // intervals compares marks with marks and spaces with spaces.
        const uint32_t symbol = newer * 10 < older * 8 ? 0 : older * 10 < newer * 8 ? 2 : 1;
        hash ^= symbol;
        hash *= 16777619u;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", hash);
    return text;
}

// Each former has its own state, work area and log, so running one on a burst can't disturb what
// another carries to the next.
struct Former {
    const char* name;
    DecoderState state;
    CodeFormingWork work;
    ServiceLog log;
};

// `which` indexes kFormerNames too, so the order here and there must agree. Returning a
// std::string gives the caller its own copy of the code, which stays valid across later calls.
std::string Form(int which, Former& former, const PulseBuffer& pulses, Real hz) {
    if (which == 0) return FormIrCode(pulses, former.state, hz, former.work, former.log);
    if (which == 1) return FormRobustCode(pulses, former.state, hz, former.work, former.log);
    return ComparisonHash(pulses);
}

const int kFormers = 3;
const char* const kFormerNames[kFormers] = {"standard", "robust", "hash"};

// The shares are percentages from 0 to 100, and -1 in `repeats` means there was nothing to
// measure.
struct Row {
    double stable[kFormers];   // share of presses giving their button's majority code
    int unique[kFormers];      // distinct majority codes
    double repeats[kFormers];  // share of repeat bursts giving it; < 0 for none
};

// The codes one former gave for one button: `presses` has the first burst of each press, `repeats`
// every later burst.
struct ButtonCodes {
    std::vector<std::string> presses;
    std::vector<std::string> repeats;
};

// The most frequent code, which need not reach half of the votes. Empty codes vote like others, so
// the result can be empty. On a tie the code that sorts first wins, because the map is walked in
// order and only a strictly higher count replaces the best.
std::string Majority(const std::vector<std::string>& codes) {
    std::map<std::string, int> counts;
    for (const std::string& code : codes) ++counts[code];
    std::string best;
    int most = 0;
    for (const auto& entry : counts) {
        if (entry.second > most) {
            most = entry.second;
            best = entry.first;
        }
    }
    return best;
}

// Every former gets the very same bursts, so differences within a row come from the formers alone.
// One generator runs through all buttons and presses, so changing the loop order or adding a draw
// changes the figures.
Row MeasureRow(const Protocol& protocol, const Clock& clock, Receiver receiver, bool inverted, int presses,
               uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::unique_ptr<Former>> formers;
    for (int f = 0; f < kFormers; ++f) {
        formers.push_back(std::make_unique<Former>());
        // Reset once per row, not per press: whatever a former keeps in its state carries over
        // from press to press and from button to button.
        ResetDecoderState(formers[f]->state);
        InitServiceLogDisabled(formers[f]->log);
    }
    const Real hz = RealFromUint64(clock.hz);
    auto pulses = std::make_unique<PulseBuffer>();
    std::vector<ButtonCodes> codes[kFormers];
    for (int f = 0; f < kFormers; ++f) codes[f].resize(protocol.buttons);
    for (int button = 0; button < protocol.buttons; ++button) {
        for (int press = 0; press < presses; ++press) {
            PressFrames frames;
            // The press number drives the toggle bit of RC5 and RC6. A code that followed that bit
            // would split the presses evenly and reach only about 50% stable.
            protocol.press(button, press, frames);
            const std::vector<Burst> bursts = CapturePress(frames, receiver, clock, inverted, random);
            for (size_t b = 0; b < bursts.size(); ++b) {
                LoadBurst(bursts[b], *pulses);
                for (int f = 0; f < kFormers; ++f) {
                    const std::string code = Form(f, *formers[f], *pulses, hz);
                    // CapturePress starts a new burst after a long gap, so NEC's two repeats
                    // arrive as bursts 1 and 2. Each has only four changes, too few for the hash,
                    // which therefore scores 0 on NEC repeats.
                    if (b == 0) codes[f][button].presses.push_back(code);
                    else codes[f][button].repeats.push_back(code);
                }
            }
        }
    }
    Row row;
    for (int f = 0; f < kFormers; ++f) {
        int stable = 0, total = 0, repeatsGood = 0, repeatsTotal = 0;
        // Keyed by code, so two buttons with the same majority code count once and lower `unique`.
        std::map<std::string, int> majorities;
        for (const ButtonCodes& button : codes[f]) {
            const std::string majority = Majority(button.presses);
            if (!majority.empty()) ++majorities[majority];
            // A button whose majority is empty adds nothing here but still counts in `total`, so
            // failing to form a code can't pass as stable.
            for (const std::string& code : button.presses) stable += !majority.empty() && code == majority;
            total += static_cast<int>(button.presses.size());
            if (protocol.repeats) {
                // Repeats are held against the majority of the first bursts, not against a
                // majority of their own.
                for (const std::string& code : button.repeats) repeatsGood += !majority.empty() && code == majority;
                repeatsTotal += static_cast<int>(button.repeats.size());
            }
        }
        // Needs at least one press per button, or this divides by zero; main raises the count to
        // 1.
        row.stable[f] = 100.0 * stable / total;
        row.unique[f] = static_cast<int>(majorities.size());
        row.repeats[f] = repeatsTotal == 0 ? -1 : 100.0 * repeatsGood / repeatsTotal;
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 200;
    bool typical = true, harsh = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc) {
            presses = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--receiver") == 0 && i + 1 < argc) {
            const std::string which = argv[++i];
            // Each --receiver sets both flags, so the last one given wins, and a word other than
            // typical or harsh selects both.
            typical = which != "harsh";
            harsh = which != "typical";
        } else {
            std::fprintf(stderr, "usage: former-bench [--presses N] [--receiver typical|harsh|both]\n");
            return 2;
        }
    }
    // Also catches text that atoi reads as 0.
    if (presses < 1) presses = 1;
    std::printf("%d presses per button; stable %% / distinct codes per buttons / repeats giving the code %%\n",
                presses);
    for (int model = 0; model < 2; ++model) {
        if ((model == 0 && !typical) || (model == 1 && !harsh)) continue;
        const Receiver receiver = model == 0 ? Receiver::Typical : Receiver::Harsh;
        for (int polarity = 0; polarity < 2; ++polarity) {
            std::printf("\nreceiver %s, %s polarity\n", model == 0 ? "typical" : "harsh",
                        polarity == 0 ? "normal" : "inverted");
            std::printf("%-11s %-4s", "protocol", "clock");
            for (int f = 0; f < kFormers; ++f) std::printf(" | %-21s", kFormerNames[f]);
            std::printf("\n");
            double worst[kFormers] = {100, 100, 100};
            int perfect[kFormers] = {0, 0, 0}, good[kFormers] = {0, 0, 0}, rows = 0;
            for (size_t c = 0; c < Clocks().size(); ++c) {
                for (size_t p = 0; p < Protocols().size(); ++p) {
                    const Protocol& protocol = Protocols()[p];
                    // Depends only on the row's position, so a row gives the same figures when
                    // --receiver leaves the other model out. Clock and protocol add at most 2 *
                    // 7919 + 15 = 15853, well below 1000003, so no two rows share a seed.
                    const uint64_t seed = 1000003ull * (model * 2 + polarity) + 7919ull * c + p;
                    const Row row = MeasureRow(protocol, Clocks()[c], receiver, polarity == 1, presses, seed);
                    std::printf("%-11s %-4s", protocol.name, Clocks()[c].name);
                    for (int f = 0; f < kFormers; ++f) {
                        char repeats[16] = "  -";
                        if (row.repeats[f] >= 0) std::snprintf(repeats, sizeof repeats, "%5.1f", row.repeats[f]);
                        std::printf(" | %6.1f %2d/%-2d %7s", row.stable[f], row.unique[f], protocol.buttons, repeats);
                        if (row.stable[f] < worst[f]) worst[f] = row.stable[f];
                        // Exact comparison works because 100.0 * n / n is exactly 100; a single
                        // miss makes the row fail. Distinct codes for all buttons are required as
                        // well, since one code for every button would be perfectly stable.
                        const bool full = row.stable[f] == 100.0 && row.unique[f] == protocol.buttons &&
                                          (row.repeats[f] < 0 || row.repeats[f] == 100.0);
                        perfect[f] += full;
                        // With 200 presses of six buttons, 12 misses in 1200 give exactly 99.0 and
                        // still pass.
                        good[f] += row.stable[f] >= 99.0 && row.unique[f] == protocol.buttons &&
                                   (row.repeats[f] < 0 || row.repeats[f] >= 99.0);
                    }
                    ++rows;
                    std::printf("\n");
                }
            }
            std::printf("%-16s", "worst stable");
            for (int f = 0; f < kFormers; ++f) std::printf(" | %6.1f %14s", worst[f], "");
            std::printf("\n%-16s", "rows all 100%");
            for (int f = 0; f < kFormers; ++f) std::printf(" | %3d of %-3d %10s", perfect[f], rows, "");
            std::printf("\n%-16s", "rows >= 99%");
            for (int f = 0; f < kFormers; ++f) std::printf(" | %3d of %-3d %10s", good[f], rows, "");
            std::printf("\n");
        }
    }
    std::printf("\nRC-MM read by readers that know its timing: frames with all twelve symbols right %%\n");
    std::printf("%-8s %-4s | %9s %9s %11s %10s\n", "receiver", "clock", "by symbol", "by space", "mark starts",
                "both edges");
    for (int model = 0; model < 2; ++model) {
        if ((model == 0 && !typical) || (model == 1 && !harsh)) continue;
        const Receiver receiver = model == 0 ? Receiver::Typical : Receiver::Harsh;
        for (size_t c = 0; c < Clocks().size(); ++c) {
            // The oracles run once per clock and receiver, in normal polarity only, on presses
            // drawn from their own seeds rather than those of the table above.
            const OracleRow row = MeasureRcmmOracles(Clocks()[c], receiver, presses, 77ull + 13ull * c + model);
            // The lattice readers take a typical receiver's edges, the space
            // reader a harsh one's durations (a typical one shortens spaces).
            if (model == 0) {
                std::printf("%-8s %-4s | %9.1f %9s %11.1f %10.1f\n", "typical", Clocks()[c].name, row.bySymbol, "-",
                            row.markStarts, row.bothEdges);
            } else {
                std::printf("%-8s %-4s | %9.1f %9.1f %11s %10s\n", "harsh", Clocks()[c].name, row.bySymbol,
                            row.bySpace, "-", "-");
            }
        }
    }
    return 0;
}
