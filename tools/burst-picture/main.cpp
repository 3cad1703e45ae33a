// kovrin-picture: draws each burst of a recording (LIRC mode2 text, or a
// service log written by KOVRIN.EXE) as SVG: the level over time with each
// interval's length, the intervals' lengths as bars against the threshold
// the default former chose, the bit each interval gave and the codes of both
// formers. The bursts of one recording stand one below the other on one
// page, on one time scale, so that two presses of a button can be compared.
// The input is read and cut into bursts by kovrin-decode's readers, and the
// codes come from the product's own formers.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "ir/pulse_buffer.h"
#include "ir/service_log.h"
#include "platform/real.h"
#include "tools/kovrin-decode/bursts.h"
#include "tools/kovrin-decode/input.h"

namespace {

const uint16_t kLevelMask = 0x10;  // any pin's mask: only zero or not matters

struct Options {
    uint64_t hz = 1193180;
    bool invert = false;
    const char* file = nullptr;
};

// One burst as drawn: the change times, each interval's length and level,
// how the default former read it, and both formers' codes.
struct Picture {
    std::vector<double> times;  // seconds from the first change
    std::vector<bool> low;      // per interval: the pin's level bit was 0 (light)
    std::vector<double> lengths;
    std::vector<bool> kept;     // per interval: no leader or gap
    std::vector<int> bit;       // per interval: the bit it gave, -1 none
    bool shiftCoded = false;
    bool selectLow = false;     // the level whose intervals carry the bits
    double threshold = 0;       // seconds; 0 when there was too little to read
    std::string code, robustCode;
};

double ToDouble(Real value) {
    double d;
    std::memcpy(&d, &value.bits, sizeof d);
    return d;
}

void Usage() { std::fprintf(stderr, "usage: kovrin-picture [--source pit|rtc|tsc=HZ] [--invert] [FILE] > PAGE.svg\n"); }

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            const std::string source = argv[++i];
            if (source == "pit") {
                options.hz = 1193180;
            } else if (source == "rtc") {
                options.hz = 8192;
            } else if (source.compare(0, 4, "tsc=") == 0 && source.size() > 4 && source.size() < 19 &&
                       source.find_first_not_of("0123456789", 4) == std::string::npos) {
                options.hz = std::strtoull(source.c_str() + 4, nullptr, 10);
                if (options.hz == 0) return false;
            } else {
                return false;
            }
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

// Runs both formers on the burst in `pulses`, as the resident program does,
// and reads the burst again by the default former's steps to tell which
// intervals gave which bit.
class Analyser {
public:
    Analyser() {
        ResetDecoderState(*standard_);
        ResetDecoderState(*robust_);
        InitServiceLogDisabled(*log_);
    }

    void Store(size_t i, bool pulse, int64_t stamp) {
        StorePulse(*pulses_, static_cast<int16_t>(i), pulse ? 0 : kLevelMask, stamp);
    }

    Picture Analyse(size_t count, Real countsPerSecond) {
        Picture picture;
        pulses_->LastEdgeIndex = static_cast<int16_t>(count - 1);
        picture.code = FormIrCode(*pulses_, *standard_, countsPerSecond, *work_, *log_);
        picture.shiftCoded = work_->shiftCoded;
        picture.robustCode = FormRobustCode(*pulses_, *robust_, countsPerSecond, *work_, *log_);
        const int n = static_cast<int>(count) - 1;
        Interval* list = work_->IntervalList;
        FillIntervalTimes(*pulses_, static_cast<int16_t>(n), countsPerSecond, list);
        for (int i = 0; i <= n; ++i) picture.times.push_back(ToDouble(list[i].Duration) - ToDouble(list[0].Duration));
        if (n < 1) return picture;
        MakeIntervalLengths(list, n);
        const bool longFrame = HasLongLeader(list, n);
        for (int i = 0; i < n; ++i) {
            picture.low.push_back(list[i].Low);
            picture.lengths.push_back(ToDouble(list[i].Duration));
            picture.kept.push_back(!IsLeaderOrGap(list, i, longFrame));
            picture.bit.push_back(-1);
        }
        const int kept = DropLeadersAndGaps(list, n, longFrame);
        if (n <= 10 || kept == 0) return picture;
        ToOrderKeys(list, 0, kept - 1);
        Real a, b;
        const Real r = FindThreshold(*work_, 0, static_cast<int16_t>(kept - 1), a, b);
        picture.threshold = ToDouble(r == RealFromBits(0) ? a : r);
        picture.selectLow = b != RealFromBits(0);
        if (!picture.shiftCoded) MarkBits(picture);
        return picture;
    }

private:
    // Every kept interval of the selected level gave one bit, first received
    // first; the code holds the bits' value, so the last interval gave its
    // lowest bit. Bits beyond the code's 64 are shown as none.
    static void MarkBits(Picture& picture) {
        uint64_t value = picture.code.empty() ? 0 : std::strtoull(picture.code.c_str(), nullptr, 16);
        int fromEnd = 0;
        for (size_t i = picture.lengths.size(); i-- > 0;) {
            if (!picture.kept[i] || picture.low[i] != picture.selectLow) continue;
            if (fromEnd < 64) picture.bit[i] = static_cast<int>((value >> fromEnd) & 1);
            ++fromEnd;
        }
    }

    std::unique_ptr<PulseBuffer> pulses_ = std::make_unique<PulseBuffer>();
    std::unique_ptr<DecoderState> standard_ = std::make_unique<DecoderState>();
    std::unique_ptr<DecoderState> robust_ = std::make_unique<DecoderState>();
    std::unique_ptr<CodeFormingWork> work_ = std::make_unique<CodeFormingWork>();
    std::unique_ptr<ServiceLog> log_ = std::make_unique<ServiceLog>();
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// The page: one panel per burst, all on the time scale of the longest.
class Page {
public:
    static constexpr double kWidth = 1000, kLeft = 60, kRight = 20, kPanelHeight = 250;

    std::string Draw(const std::vector<Picture>& pictures) const {
        double longest = 0.001;
        for (const Picture& p : pictures)
            if (!p.times.empty()) longest = std::max(longest, p.times.back());
        const double scale = (kWidth - kLeft - kRight) / longest;  // pixels per second
        std::string svg = Format(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "font-family=\"sans-serif\" font-size=\"11\">\n"
            "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
            kWidth, kPanelHeight * std::max<size_t>(pictures.size(), 1) + 10);
        for (size_t k = 0; k < pictures.size(); ++k) svg += Panel(pictures[k], k, scale);
        if (pictures.empty()) svg += "<text x=\"20\" y=\"30\">no bursts</text>\n";
        return svg + "</svg>\n";
    }

private:
    static std::string Panel(const Picture& p, size_t k, double scale) {
        const double top = 10 + kPanelHeight * k;
        const double high = top + 40, lowY = top + 80;  // the trace: light up
        const double barBase = top + 200, barTop = top + 110;
        std::string svg = Format("<g>\n<text x=\"%.0f\" y=\"%.1f\" font-size=\"13\" font-weight=\"bold\">", kLeft,
                                 top + 15);
        svg += Escape(Format("Burst %zu: %zu changes, code %s, robust %s", k + 1, p.times.size(),
                             p.code.empty() ? "none" : p.code.c_str(),
                             p.robustCode.empty() ? "none" : p.robustCode.c_str()));
        if (p.threshold > 0)
            svg += Escape(Format(p.shiftCoded ? ", bi-phase, threshold %.3f ms on both levels"
                                              : ", threshold %.3f ms on the %s",
                                 p.threshold * 1000, p.selectLow ? "light" : "dark"));
        svg += "</text>\n";
        svg += Format("<text x=\"5\" y=\"%.1f\">light</text><text x=\"5\" y=\"%.1f\">dark</text>\n", high + 4, lowY + 4);
        // The level over time.
        std::string points;
        for (size_t i = 0; i < p.lengths.size(); ++i) {
            const double y = p.low[i] ? high : lowY;
            points += Format("%.2f,%.2f %.2f,%.2f ", kLeft + p.times[i] * scale, y, kLeft + p.times[i + 1] * scale, y);
        }
        if (!points.empty())
            svg += "<polyline fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
        // The bars: each interval's length, the threshold across them.
        double tallest = p.threshold * 2.5;
        for (size_t i = 0; i < p.lengths.size(); ++i)
            if (p.kept[i]) tallest = std::max(tallest, p.lengths[i]);
        if (tallest <= 0) tallest = 0.001;
        const double barScale = (barBase - barTop) / tallest;
        for (size_t i = 0; i < p.lengths.size(); ++i) {
            const double x0 = kLeft + p.times[i] * scale, x1 = kLeft + p.times[i + 1] * scale;
            const double mid = (x0 + x1) / 2;
            const double h = std::min(p.lengths[i], tallest) * barScale;
            const char* fill = !p.kept[i] ? "#cccccc" : p.low[i] ? "#d9534f" : "#428bca";
            svg += Format("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", x0 + 0.3,
                          barBase - h, std::max(x1 - x0 - 0.6, 0.4), h, fill);
            svg += Format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"7\" transform=\"rotate(-90 %.2f %.2f)\">%.2f</text>\n",
                          mid + 2.5, (p.low[i] ? high : lowY) - 3, mid + 2.5, (p.low[i] ? high : lowY) - 3,
                          p.lengths[i] * 1000);
            if (p.bit[i] >= 0)
                svg += Format("<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"9\">%d</text>\n", mid,
                              barBase + 12, p.bit[i]);
        }
        if (p.threshold > 0) {
            const double y = barBase - p.threshold * barScale;
            svg += Format("<line x1=\"%.0f\" y1=\"%.2f\" x2=\"%.0f\" y2=\"%.2f\" stroke=\"#2ca02c\" "
                          "stroke-dasharray=\"6,3\"/>\n",
                          kLeft, y, kWidth - kRight, y);
            svg += Format("<text x=\"5\" y=\"%.2f\" fill=\"#2ca02c\">%.3f ms</text>\n", y + 4, p.threshold * 1000);
        }
        svg += Format("<text x=\"5\" y=\"%.1f\">bits</text>\n", barBase + 12);
        svg += Format("<text x=\"%.0f\" y=\"%.1f\" font-size=\"9\" fill=\"#555\" text-anchor=\"end\">"
                      "%.1f ms</text>\n</g>\n",
                      kLeft + (p.times.empty() ? 0 : p.times.back() * scale), lowY + 16,
                      p.times.empty() ? 0 : p.times.back() * 1000);
        return svg;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::string name;
    std::FILE* file = decode::OpenRecording("kovrin-picture", options.file, name);
    if (file == nullptr) return 2;
    Analyser analyser;
    std::vector<Picture> pictures;
    decode::ByteSource source(file);
    decode::InputError error{0, ""};
    bool ok;
    if (decode::LooksLikeServiceLog(source)) {
        // A log's times are taken at the microseconds they were printed with.
        ok = decode::ReadServiceLog(
            source,
            [&](const decode::LogEntry& entry) {
                if (entry.changes.empty()) return;
                for (size_t i = 0; i < entry.changes.size(); ++i)
                    analyser.Store(i, entry.changes[i].pulse, entry.changes[i].us);
                pictures.push_back(analyser.Analyse(entry.changes.size(), RealFromUint32(1000000)));
            },
            error);
    } else {
        decode::BurstCutter cutter(options.hz, [&](const std::vector<decode::Change>& burst) {
            const int64_t base = burst[0].us;
            for (size_t i = 0; i < burst.size(); ++i)
                analyser.Store(i, burst[i].pulse != options.invert, decode::Stamp(burst[i].us - base, options.hz));
            pictures.push_back(analyser.Analyse(burst.size(), RealFromUint64(options.hz)));
        });
        ok = decode::ReadMode2(source, [&](const decode::Change& change) { cutter.Add(change); }, error);
        cutter.Finish();
    }
    if (source.Error() != 0) {
        std::fprintf(stderr, "kovrin-picture: cannot read %s: %s\n", name.c_str(), std::strerror(source.Error()));
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "kovrin-picture: %s: line %zu: %s\n", name.c_str(), error.line, error.reason.c_str());
        return 2;
    }
    const std::string svg = Page().Draw(pictures);
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    return 0;
}
