// kovrin-decode: prints the code that KOVRIN.EXE forms for each burst of a
// recorded signal (LIRC mode2 text, or a service log written by KOVRIN.EXE),
// running the very same code-forming unit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ir/capture.h"
#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "ir/pulse_buffer.h"
#include "ir/service_log.h"
#include "platform/real.h"

namespace {

const char kSeparator[] = ";----------------------------------------";
const uint16_t kLevelMask = 0x10;  // any pin's mask: only zero or not matters
const int kChangesBeforeGapRule = 10;
// Longer recordings (over 31 years) are refused rather than let the running
// time overflow.
const uint64_t kRecordingMaxUs = 1000000000000000ull;

struct Options {
    uint64_t hz = 1193180;
    bool invert = false;
    bool standard = true;  // the formers whose codes are printed
    bool robust = false;
    const char* file = nullptr;
};

struct Change {
    int64_t us;  // microseconds
    bool pulse;  // the level after the change is IR light
};

// Each burst's changes, times in microseconds from its first change.
typedef std::vector<std::vector<Change>> Bursts;

struct InputError {
    size_t line;
    std::string reason;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kovrin-decode [--source pit|rtc|tsc=HZ] [--invert] [--former standard|robust|both] [FILE]\n");
}

bool ParseUnsigned(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            const std::string source = argv[++i];
            uint64_t hz = 0;
            if (source == "pit") {
                options.hz = 1193180;
            } else if (source == "rtc") {
                options.hz = 8192;
            } else if (source.compare(0, 4, "tsc=") == 0 && ParseUnsigned(source.substr(4), hz) && hz > 0) {
                options.hz = hz;
            } else {
                return false;
            }
        } else if (arg == "--former" && i + 1 < argc) {
            const std::string former = argv[++i];
            if (former != "standard" && former != "robust" && former != "both") return false;
            options.standard = former != "robust";
            options.robust = former != "standard";
        } else if (arg == "--invert") {
            options.invert = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return false;
        } else if (options.file == nullptr) {
            options.file = argv[i];
        } else {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

std::string StripEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// floor(us * hz / 1e6), exactly; saturated to the int64 range, which only
// the gaps between bursts can reach at absurd rates, so such a gap still
// ends the burst.
int64_t Stamp(int64_t us, uint64_t hz) {
    const __int128 product = static_cast<__int128>(us) * static_cast<__int128>(hz);
    __int128 quotient = product / 1000000;
    if (product % 1000000 != 0 && product < 0) --quotient;
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(quotient);
}

// mode2 text: "pulse N" / "space N" lines (also "timeout N", a space), or
// lines of numbers alternating pulse and space from the first number on.
// Gives the changes: the start of every level from the first pulse on, and
// the end of the last level when it is a pulse.
bool ReadMode2(const std::vector<std::string>& lines, std::vector<Change>& changes, InputError& error) {
    struct Level {
        bool pulse;
        uint64_t us;
    };
    std::vector<Level> levels;
    int style = 0;  // 1 named lines, 2 number lines
    bool nextPulse = true;
    uint64_t total = 0;  // of every duration read, each below 10^15
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = SplitBlanks(lines[i]);
        if (words.empty()) continue;
        const bool named = words[0] == "pulse" || words[0] == "space" || words[0] == "timeout";
        if (style == 0) style = named ? 1 : 2;
        if ((style == 1) != named) {
            error = {i + 1, named ? "a pulse/space line among lines of numbers" : "expected \"pulse N\" or \"space N\""};
            return false;
        }
        if (named) {
            uint64_t us = 0;
            if (words.size() != 2 || !ParseUnsigned(words[1], us)) {
                error = {i + 1, "expected \"" + words[0] + " N\" with N in microseconds"};
                return false;
            }
            levels.push_back({words[0] == "pulse", us});
            total += us;
        } else {
            for (const std::string& word : words) {
                uint64_t us = 0;
                if (!ParseUnsigned(word, us)) {
                    error = {i + 1, "\"" + word + "\" is not a duration in microseconds"};
                    return false;
                }
                levels.push_back({nextPulse, us});
                nextPulse = !nextPulse;
                total += us;
                if (total > kRecordingMaxUs) break;
            }
        }
        if (total > kRecordingMaxUs) {
            error = {i + 1, "the recording is longer than 10^15 microseconds"};
            return false;
        }
    }
    int64_t t = 0;
    bool started = false;
    bool previousPulse = false;
    for (size_t k = 0; k < levels.size(); ++k) {
        if (!started && !levels[k].pulse) continue;  // idle before the first press
        if (!started || levels[k].pulse != previousPulse) changes.push_back({t, levels[k].pulse});
        started = true;
        previousPulse = levels[k].pulse;
        t += static_cast<int64_t>(levels[k].us);
    }
    if (started && previousPulse) changes.push_back({t, false});
    return true;
}

// Cuts the changes into bursts as the capture does, in counts of the source.
Bursts CutBursts(const std::vector<Change>& changes, uint64_t hz) {
    CaptureState capture{};
    SetCaptureTimeouts(capture, RealFromUint64(hz));
    const int64_t firstEdgeTimeout = RoundToInt64(capture.FirstEdgeTimeout);
    const int64_t gapTimeout = RoundToInt64(capture.GapTimeout);
    Bursts bursts;
    size_t start = 0;
    while (start < changes.size()) {
        std::vector<Change> burst;
        int64_t lastStamp = 0;
        size_t k = start;
        for (; k < changes.size(); ++k) {
            const int64_t us = changes[k].us - changes[start].us;
            const int64_t stamp = Stamp(us, hz);
            const int stored = static_cast<int>(burst.size());
            if (stored >= kPulseBufferSize) break;
            if (stored > 0 && stored < kChangesBeforeGapRule && stamp > firstEdgeTimeout) break;
            if (stored >= kChangesBeforeGapRule && stamp - lastStamp > gapTimeout) break;
            burst.push_back({us, changes[k].pulse});
            lastStamp = stamp;
        }
        bursts.push_back(burst);
        start = k;
    }
    return bursts;
}

// "12.345" (milliseconds, exactly 3 decimals, optional "-") as 12345 us.
bool ParseMilliseconds(const std::string& text, int64_t& us) {
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits.erase(0, 1);
    }
    const size_t point = digits.find('.');
    if (point == std::string::npos || point == 0 || digits.size() - point != 4) return false;
    uint64_t whole = 0, fraction = 0;
    if (!ParseUnsigned(digits.substr(0, point), whole) || !ParseUnsigned(digits.substr(point + 1), fraction)) {
        return false;
    }
    us = static_cast<int64_t>(whole * 1000 + fraction);
    if (negative) us = -us;
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;) {
        const size_t tab = line.find('\t', begin);
        std::string field = line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin);
        const size_t first = field.find_first_not_of(' ');
        const size_t last = field.find_last_not_of(' ');
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
        if (tab == std::string::npos) break;
        begin = tab + 1;
    }
    return fields;
}

// A service log: each entry, from its separator line to its code line, is
// one burst. Change lines are "T<TAB>L"; the end-of-level lines
// "T<TAB>L<TAB>D" are checked and passed over.
bool ReadLog(const std::vector<std::string>& lines, Bursts& bursts, InputError& error) {
    bool inEntry = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == kSeparator) {
            bursts.emplace_back();
            inEntry = true;
            continue;
        }
        if (IsBlank(line)) continue;
        if (!inEntry) {
            error = {i + 1, "expected the separator line of a log entry"};
            return false;
        }
        if (line.compare(0, 5, "Code=") == 0) {
            inEntry = false;
            continue;
        }
        const std::vector<std::string> fields = SplitTabs(line);
        int64_t us = 0, length = 0;
        if ((fields.size() != 2 && fields.size() != 3) || !ParseMilliseconds(fields[0], us) ||
            (fields[1] != "0" && fields[1] != "1") || (fields.size() == 3 && !ParseMilliseconds(fields[2], length))) {
            error = {i + 1, "expected \"T<TAB>L\", \"T<TAB>L<TAB>D\" or the code line"};
            return false;
        }
        if (fields.size() == 3) continue;
        if (bursts.back().size() >= static_cast<size_t>(kPulseBufferSize)) {
            error = {i + 1, "more than 260 changes in one entry"};
            return false;
        }
        bursts.back().push_back({us, fields[1] == "1"});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    const bool fromFile = options.file != nullptr && std::strcmp(options.file, "-") != 0;
    const std::string name = fromFile ? options.file : "standard input";
    std::ifstream file;
    if (fromFile) {
        file.open(options.file, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "kovrin-decode: cannot open %s\n", options.file);
            return 2;
        }
    }
    std::istream& in = fromFile ? static_cast<std::istream&>(file) : std::cin;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(StripEnd(line));

    bool isLog = false;
    for (const std::string& line : lines) {
        if (IsBlank(line)) continue;
        isLog = line == kSeparator;
        break;
    }
    Bursts bursts;
    InputError error{0, ""};
    bool ok;
    if (isLog) {
        ok = ReadLog(lines, bursts, error);
    } else {
        std::vector<Change> changes;
        ok = ReadMode2(lines, changes, error);
        if (ok) bursts = CutBursts(changes, options.hz);
    }
    if (!ok) {
        std::fprintf(stderr, "kovrin-decode: %s: line %zu: %s\n", name.c_str(), error.line, error.reason.c_str());
        return 2;
    }

    // Each former keeps its own state from burst to burst, as the resident
    // program does.
    auto pulses = std::make_unique<PulseBuffer>();
    auto standardState = std::make_unique<DecoderState>();
    auto robustState = std::make_unique<DecoderState>();
    auto work = std::make_unique<CodeFormingWork>();
    auto log = std::make_unique<ServiceLog>();
    ResetDecoderState(*standardState);
    ResetDecoderState(*robustState);
    InitServiceLogDisabled(*log);
    const Real countsPerSecond = RealFromUint64(options.hz);
    std::string output;
    for (const std::vector<Change>& burst : bursts) {
        if (burst.empty()) continue;
        const int64_t base = burst[0].us;
        for (size_t i = 0; i < burst.size(); ++i) {
            const bool levelLow = burst[i].pulse != options.invert;
            pulses->Entries[i].Level = levelLow ? 0 : kLevelMask;
            pulses->Entries[i].Time = RealFromInt64(Stamp(burst[i].us - base, options.hz));
        }
        pulses->LastEdgeIndex = static_cast<int16_t>(burst.size() - 1);
        if (options.standard) {
            const char* code = FormIrCode(*pulses, *standardState, countsPerSecond, *work, *log);
            output += code[0] != 0 ? code : "-";
        }
        if (options.robust) {
            const char* code = FormRobustCode(*pulses, *robustState, countsPerSecond, *work, *log);
            if (options.standard) output += ' ';
            output += code[0] != 0 ? code : "-";
        }
        output += '\n';
    }
    std::fwrite(output.data(), 1, output.size(), stdout);
    return 0;
}
