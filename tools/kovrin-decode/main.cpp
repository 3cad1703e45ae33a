// kovrin-decode: prints the code that KOVRIN.EXE forms for each burst of a
// recorded signal (LIRC mode2 text, or a service log written by KOVRIN.EXE),
// running the very same code-forming unit.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ir/capture.h"
#include "ir/code_forming.h"
#include "ir/pulse_buffer.h"
#include "ir/robust_forming.h"
#include "ir/service_log.h"
#include "platform/real.h"
#include "tools/kovrin-decode/bursts.h"
#include "tools/kovrin-decode/input.h"
#include "tools/kovrin-decode/lircd.h"

namespace {

const uint16_t kLevelMask = 0x10;  // any pin's mask: only zero or not matters

struct Options {
    uint64_t hz = 1193180;
    bool invert = false;
    bool standard = true;  // the formers whose codes are printed
    bool robust = false;
    bool lircd = false;  // the file holds remote definitions
    const char* file = nullptr;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kovrin-decode [--source pit|rtc|tsc=HZ] [--invert] [--former standard|robust|both]\n"
                 "                     [FILE | --lircd FILE]\n");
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
            } else if (source.compare(0, 4, "tsc=") == 0 && decode::ParseUnsigned(source.substr(4), hz) && hz > 0) {
                options.hz = hz;
            } else {
                return false;
            }
        } else if (arg == "--former" && i + 1 < argc) {
            const std::string former = argv[++i];
            if (former != "standard" && former != "robust" && former != "both") return false;
            options.standard = former != "robust";
            options.robust = former != "standard";
        } else if (arg == "--lircd" && i + 1 < argc && options.file == nullptr) {
            options.lircd = true;
            options.file = argv[++i];
        } else if (arg == "--invert") {
            options.invert = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return false;
        } else if (options.file == nullptr && !options.lircd) {
            options.file = argv[i];
        } else {
            return false;
        }
    }
    return true;
}

// Forms the code of each burst with the program's own code forming and
// keeps what is to be printed until the whole input has proved sound.
class Decoder {
public:
    Decoder(const Options& options, const std::string& name)
        : options_(options), name_(name), codes_(std::tmpfile()), notes_(std::tmpfile()) {
        ResetDecoderState(*standardState_);
        ResetDecoderState(*robustState_);
        InitServiceLogDisabled(*log_);
    }
    ~Decoder() {
        if (codes_ != nullptr) std::fclose(codes_);
        if (notes_ != nullptr) std::fclose(notes_);
    }
    bool Ready() const { return codes_ != nullptr && notes_ != nullptr; }
    // Printed before the codes of each burst from here on.
    void Label(const std::string& label) { label_ = label.empty() ? "" : label + " "; }

    // A burst of a mode2 recording, stamped in counts of the chosen source.
    void Mode2Burst(const std::vector<decode::Change>& burst) {
        const int64_t base = burst[0].us;
        for (size_t i = 0; i < burst.size(); ++i)
            Store(i, burst[i].pulse != options_.invert, decode::Stamp(burst[i].us - base, options_.hz));
        Form(burst.size(), RealFromUint64(options_.hz));
    }

    // A log entry: its times are stamped at the microseconds they were
    // printed with, not rounded again to counts of a source.
    void LogEntry(const decode::LogEntry& entry) {
        for (size_t i = 0; i < entry.changes.size(); ++i) Store(i, entry.changes[i].pulse, entry.changes[i].us);
        // The log's code is compared with the first former printed.
        const std::string code = Form(entry.changes.size(), RealFromUint32(1000000));
        if (entry.logged && code != entry.code) {
            ++differences_;
            std::fprintf(notes_, "kovrin-decode: %s: line %zu: the code formed here is %s, the log's Code= is %s\n",
                         name_.c_str(), entry.codeLine, code.empty() ? "none" : code.c_str(),
                         entry.code.empty() ? "empty" : entry.code.c_str());
        }
    }

    // Hands on what was kept; the exit status: 1 when a log's code differed.
    int Finish() {
        CopyOut(codes_, stdout);
        CopyOut(notes_, stderr);
        return differences_ == 0 ? 0 : 1;
    }

private:
    void Store(size_t i, bool pulse, int64_t stamp) {
        StorePulse(*pulses_, static_cast<int16_t>(i), pulse ? 0 : kLevelMask, stamp);
    }
    // Prints the line of the burst, one code per former chosen; each former
    // keeps its own state from burst to burst, as the resident program does.
    // Gives the first code printed.
    std::string Form(size_t count, Real countsPerSecond) {
        pulses_->LastEdgeIndex = static_cast<int16_t>(count - 1);
        std::string first, line;
        if (options_.standard) first = count == 0 ? "" : FormIrCode(*pulses_, *standardState_, countsPerSecond, *work_, *log_);
        if (options_.standard) line = first.empty() ? "-" : first;
        if (options_.robust) {
            const std::string code =
                count == 0 ? "" : FormRobustCode(*pulses_, *robustState_, countsPerSecond, *work_, *log_);
            if (!options_.standard) first = code;
            line += (options_.standard ? " " : "") + (code.empty() ? std::string("-") : code);
        }
        std::fprintf(codes_, "%s%s\n", label_.c_str(), line.c_str());
        return first;
    }
    static void CopyOut(std::FILE* from, std::FILE* to) {
        std::rewind(from);
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;) std::fwrite(buffer, 1, n, to);
    }

    const Options& options_;
    const std::string name_;
    std::FILE* codes_;
    std::FILE* notes_;
    size_t differences_ = 0;
    std::string label_;
    std::unique_ptr<PulseBuffer> pulses_ = std::make_unique<PulseBuffer>();
    std::unique_ptr<DecoderState> standardState_ = std::make_unique<DecoderState>();
    std::unique_ptr<DecoderState> robustState_ = std::make_unique<DecoderState>();
    std::unique_ptr<CodeFormingWork> work_ = std::make_unique<CodeFormingWork>();
    std::unique_ptr<ServiceLog> log_ = std::make_unique<ServiceLog>();
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::string name;
    std::FILE* file = decode::OpenRecording("kovrin-decode", options.file, name);
    if (file == nullptr) return 2;
    Decoder decoder(options, name);
    if (!decoder.Ready()) {
        std::fprintf(stderr, "kovrin-decode: no room for the output: %s\n", std::strerror(errno));
        return 2;
    }
    decode::ByteSource source(file);
    decode::InputError error{0, ""};
    bool ok = true;
    size_t refused = 0;
    if (options.lircd) {
        // Each button's frame is cut and formed as a recording of it would be.
        decode::BurstCutter cutter(options.hz, [&](const std::vector<decode::Change>& burst) { decoder.Mode2Burst(burst); });
        int64_t start = 0;
        decode::ReadLircd(source, [&](const decode::LircdRemote& remote) {
            if (!remote.refusal.empty()) {
                ++refused;
                std::fprintf(stderr, "kovrin-decode: %s: remote %s (line %zu): %s\n", name.c_str(),
                             decode::Quote(remote.name).c_str(), remote.line, remote.refusal.c_str());
            }
            for (const decode::LircdButton& button : remote.buttons) {
                decoder.Label(button.name);
                start = decode::PlayFrame(button.durations, start, [&](const decode::Change& c) { cutter.Add(c); });
                cutter.Finish();
            }
        });
    } else if (decode::LooksLikeServiceLog(source)) {
        ok = decode::ReadServiceLog(source, [&](const decode::LogEntry& entry) { decoder.LogEntry(entry); }, error);
    } else {
        decode::BurstCutter cutter(options.hz, [&](const std::vector<decode::Change>& burst) { decoder.Mode2Burst(burst); });
        ok = decode::ReadMode2(source, [&](const decode::Change& change) { cutter.Add(change); }, error);
        cutter.Finish();
    }
    if (source.Error() != 0) {
        std::fprintf(stderr, "kovrin-decode: cannot read %s: %s\n", name.c_str(), std::strerror(source.Error()));
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "kovrin-decode: %s: line %zu: %s\n", name.c_str(), error.line, error.reason.c_str());
        return 2;
    }
    const int status = decoder.Finish();
    return refused != 0 ? 2 : status;
}
