#include "tools/kovrin-decode/lircd.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

namespace decode {

namespace {

typedef std::vector<std::string> Words;

Words Split(const std::string& line) {
    Words words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// A number in C notation (decimal, 0x hex); `hex` reads bare digits as hex,
// as the code of a button is written.
bool ParseNumber(const std::string& word, uint64_t& value, bool hex = false) {
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(word.c_str(), &end, hex ? 16 : 0);
    return errno == 0 && end != word.c_str() && *end == '\0';
}

// The longest level a definition may give, in microseconds: far longer
// than any burst lasts.
const uint64_t kLongestLevel = 0xFFFFFF;

enum class Coding { Space, Rc5, Rc6, Rcmm };

// The timing fields of a remote, by name, as the numbers given.
struct Description {
    std::string name;
    size_t line = 0;
    std::map<std::string, std::vector<uint64_t>> fields;
    std::set<std::string> flags;
    std::string refusal;
};

// Flags that name a coding, and those that only change repeats or the gap,
// which a single synthesised frame does not show.
const std::map<std::string, Coding> kCodingFlags = {
    {"SPACE_ENC", Coding::Space}, {"PULSE_ENC", Coding::Space}, {"SPACE_FIRST", Coding::Space},
    {"RC5", Coding::Rc5},         {"SHIFT_ENC", Coding::Rc5},   {"RC6", Coding::Rc6},
    {"RCMM", Coding::Rcmm}};
const std::set<std::string> kFrameNeutralFlags = {"CONST_LENGTH", "NO_HEAD_REP", "NO_FOOT_REP", "REPEAT_HEADER",
                                                  "RAW_CODES", "REVERSE"};

// Levels of a frame: durations of the same level join, and the frame starts
// and ends with light.
class Frame {
public:
    void Add(bool light, uint64_t us) {
        if (us == 0 || (durations_.empty() && !light)) return;
        if (!durations_.empty() && light == lastLight_) {
            durations_.back() += static_cast<uint32_t>(us);
        } else {
            durations_.push_back(static_cast<uint32_t>(us));
        }
        lastLight_ = light;
    }
    void Pair(const std::vector<uint64_t>& pulseSpace) {
        if (pulseSpace.size() < 2) return;
        Add(true, pulseSpace[0]);
        Add(false, pulseSpace[1]);
    }
    std::vector<uint32_t> Durations() {
        if (!durations_.empty() && !lastLight_) durations_.pop_back();
        return durations_;
    }

private:
    std::vector<uint32_t> durations_;
    bool lastLight_ = false;
};

class Synthesis {
public:
    explicit Synthesis(const Description& remote) : remote_(remote) {}

    // Why the remote cannot be read as its flags say; empty when it can.
    std::string CheckFlags() {
        for (const std::string& flag : remote_.flags) {
            if (kCodingFlags.count(flag) == 0 && kFrameNeutralFlags.count(flag) == 0)
                return "unknown flag " + Quote(flag);
        }
        int codings = 0;
        for (const std::string& flag : remote_.flags) {
            if (kCodingFlags.count(flag) != 0) {
                const Coding c = kCodingFlags.at(flag);
                if (codings > 0 && c != coding_) return "more than one coding in its flags";
                coding_ = c;
                ++codings;
            }
        }
        return "";
    }

    // Why the frames of its codes cannot be formed; empty when they can.
    std::string CheckTimings() const {
        for (const char* field : {"zero", "one", "two", "three"}) {
            if ((coding_ == Coding::Rcmm || field[0] != 't') && Values(field).size() != 2)
                return std::string("no ") + field + " timing (two numbers)";
        }
        for (const char* field : {"header", "zero", "one", "two", "three", "plead", "ptrail", "pre", "post"}) {
            for (uint64_t us : Values(field)) {
                if (us > kLongestLevel) return std::string("a ") + field + " timing over " + std::to_string(kLongestLevel) + " us";
            }
        }
        if (Value("bits") == 0) return "no bits";
        const uint64_t bits = Value("bits"), pre = Value("pre_data_bits"), post = Value("post_data_bits");
        if (bits > 64 || pre > 64 || post > 64 || bits + pre + post > 64) return "more than 64 bits in a frame";
        if (coding_ == Coding::Rcmm && (bits % 2 != 0 || pre % 2 != 0 || post % 2 != 0))
            return "an odd number of bits in a frame of bit pairs";
        return "";
    }

    std::vector<uint32_t> Durations(uint64_t code) {
        Frame frame;
        frame.Pair(Values("header"));
        frame.Add(true, Value("plead"));
        const uint64_t total = Value("pre_data_bits") + Value("bits") + Value("post_data_bits");
        uint64_t left = total;  // bits still to send, counting the one being sent
        Bits(frame, Value("pre_data"), Value("pre_data_bits"), left);
        frame.Pair(Values("pre"));
        Bits(frame, code, Value("bits"), left);
        frame.Pair(Values("post"));
        Bits(frame, Value("post_data"), Value("post_data_bits"), left);
        frame.Add(true, Value("ptrail"));
        return frame.Durations();
    }

private:
    const std::vector<uint64_t>& Values(const std::string& field) const {
        static const std::vector<uint64_t> none;
        const auto found = remote_.fields.find(field);
        return found == remote_.fields.end() ? none : found->second;
    }
    uint64_t Value(const std::string& field) const {
        const std::vector<uint64_t>& values = Values(field);
        return values.empty() ? 0 : values[0];
    }

    // The `count` low bits of `value`, most significant first unless the
    // remote sends them reversed.
    void Bits(Frame& frame, uint64_t value, uint64_t count, uint64_t& left) {
        const bool reverse = remote_.flags.count("REVERSE") != 0;
        if (coding_ == Coding::Rcmm) {
            Pairs(frame, value, count, reverse);
            left -= count;
            return;
        }
        for (uint64_t i = 0; i < count; ++i, --left) {
            const uint64_t shift = reverse ? i : count - 1 - i;
            Bit(frame, ((value >> shift) & 1) != 0, left - 1);
        }
    }

    // Bits two at a time, each pair sent as the pulse and space of its value.
    void Pairs(Frame& frame, uint64_t value, uint64_t count, bool reverse) const {
        static const char* const kSymbols[] = {"zero", "one", "two", "three"};
        for (uint64_t i = 0; i < count; i += 2) {
            const uint64_t shift = reverse ? i : count - 2 - i;
            frame.Pair(Values(kSymbols[(value >> shift) & 3]));
        }
    }

    // One bit; `position` counts from the frame's last bit, as the RC6
    // mask of double-length bits does.
    void Bit(Frame& frame, bool one, uint64_t position) {
        const std::vector<uint64_t>& t = Values(one ? "one" : "zero");
        switch (coding_) {
            case Coding::Space:
                frame.Pair(t);
                break;
            case Coding::Rc5:  // a one rises to light halfway, a zero falls
                frame.Add(!one, t[0]);
                frame.Add(one, t[1]);
                break;
            case Coding::Rcmm:  // sent in pairs
                break;
            case Coding::Rc6: {  // a one is light first; marked bits last twice as long
                const uint64_t scale = position < 64 && ((Value("rc6_mask") >> position) & 1) != 0 ? 2 : 1;
                frame.Add(one, t[0] * scale);
                frame.Add(!one, t[1] * scale);
                break;
            }
        }
    }

    const Description& remote_;
    Coding coding_ = Coding::Space;
};

// Reads a whole block from "begin remote" to "end remote" and hands on the
// remote once it is complete.
class Reader {
public:
    Reader(ByteSource& source, const RemoteSink& sink) : source_(source), sink_(sink) {}

    void Run() {
        std::string line;
        while (NextLine(line)) {
            const Words words = Split(line);
            if (words.empty() || words[0][0] == '#') continue;
            if (words.size() >= 2 && words[0] == "begin" && words[1] == "remote") {
                Remote();
            } else {
                Refuse("line " + std::to_string(lineNumber_), "expected \"begin remote\", found " + Quote(words[0]));
            }
        }
    }

private:
    bool NextLine(std::string& line) {
        line.clear();
        int c = source_.Get();
        if (c == EOF) return false;
        for (; c != EOF && c != '\n'; c = source_.Get()) line += static_cast<char>(c);
        ++lineNumber_;
        return true;
    }

    void Refuse(const std::string& name, const std::string& reason) {
        LircdRemote remote;
        remote.name = name;
        remote.line = lineNumber_;
        remote.refusal = reason;
        sink_(remote);
    }

    // Keeps the first fault of the block; the rest of the block is read
    // all the same, so the next remote starts where it should.
    void Fault(Description& remote, const std::string& reason) {
        if (remote.refusal.empty()) remote.refusal = "line " + std::to_string(lineNumber_) + ": " + reason;
    }

    void Remote() {
        Description remote;
        remote.line = lineNumber_;
        LircdRemote result;
        result.line = lineNumber_;
        std::vector<std::pair<std::string, uint64_t>> codes;
        std::string line;
        std::string section;  // "", "codes" or "raw_codes"
        bool ended = false;
        while (!ended && NextLine(line)) {
            const Words words = Split(line);
            if (words.empty() || words[0][0] == '#') continue;
            if (words[0] == "begin" && words.size() >= 2 && section.empty() &&
                (words[1] == "codes" || words[1] == "raw_codes")) {
                section = words[1];
            } else if (words[0] == "end" && words.size() >= 2 && !section.empty() && words[1] == section) {
                section.clear();
            } else if (words[0] == "end" && words.size() >= 2 && words[1] == "remote") {
                if (!section.empty()) Fault(remote, "no \"end " + section + "\"");
                ended = true;
            } else if (section == "codes") {
                if (words.size() < 2) Fault(remote, "button " + Quote(words[0]) + " has no code");
                for (size_t i = 1; i < words.size() && words[i][0] != '#'; ++i) {
                    uint64_t code = 0;
                    if (!ParseNumber(words[i], code, true)) Fault(remote, "bad code " + Quote(words[i]));
                    codes.emplace_back(words[0], code);
                }
            } else if (section == "raw_codes") {
                RawLine(remote, result, words);
            } else if (words[0] == "flags") {
                for (size_t i = 1; i < words.size(); ++i) {
                    size_t start = 0;
                    const std::string& w = words[i];
                    while (start <= w.size()) {
                        const size_t bar = std::min(w.find('|', start), w.size());
                        if (bar > start) remote.flags.insert(w.substr(start, bar - start));
                        start = bar + 1;
                    }
                }
            } else if (words[0] == "name") {
                if (words.size() >= 2) remote.name = words[1];
            } else {
                std::vector<uint64_t>& values = remote.fields[words[0]];
                values.clear();
                for (size_t i = 1; i < words.size() && words[i][0] != '#'; ++i) {
                    uint64_t value = 0;
                    if (!ParseNumber(words[i], value)) Fault(remote, "bad number " + Quote(words[i]));
                    values.push_back(value);
                }
            }
        }
        if (!ended) Fault(remote, "no \"end remote\"");
        TrimRaw(result);
        result.name = remote.name.empty() ? "at line " + std::to_string(remote.line) : remote.name;
        result.refusal = remote.refusal;
        Synthesis synthesis(remote);
        if (result.refusal.empty()) result.refusal = synthesis.CheckFlags();
        if (result.refusal.empty() && !codes.empty()) result.refusal = synthesis.CheckTimings();
        for (const LircdButton& button : result.buttons) {
            if (result.refusal.empty() && button.durations.empty())
                result.refusal = "raw button " + Quote(button.name) + " has no durations";
        }
        if (result.refusal.empty()) {
            for (const auto& code : codes) result.buttons.push_back(LircdButton{code.first, synthesis.Durations(code.second)});
        }
        if (!result.refusal.empty()) result.buttons.clear();
        sink_(result);
    }

    // A raw button: "name BUTTON", then its durations on the lines after.
    void RawLine(Description& remote, LircdRemote& result, const Words& words) {
        size_t i = 0;
        if (words[0] == "name") {
            if (words.size() < 2) return Fault(remote, "a raw button without a name");
            result.buttons.push_back(LircdButton{words[1], {}});
            i = 2;
        }
        for (; i < words.size() && words[i][0] != '#'; ++i) {
            uint64_t value = 0;
            if (result.buttons.empty()) return Fault(remote, "durations before the first \"name\"");
            if (!ParseNumber(words[i], value) || value == 0 || value > kLongestLevel)
                return Fault(remote, "bad duration " + Quote(words[i]));
            result.buttons.back().durations.push_back(static_cast<uint32_t>(value));
        }
    }

    // A raw signal that ends with a space ends with the light before it.
    static void TrimRaw(LircdRemote& result) {
        for (LircdButton& button : result.buttons) {
            if (button.durations.size() % 2 == 0 && !button.durations.empty()) button.durations.pop_back();
        }
    }

    ByteSource& source_;
    const RemoteSink& sink_;
    size_t lineNumber_ = 0;
};

}  // namespace

int64_t PlayFrame(const std::vector<uint32_t>& durations, int64_t start, const ChangeSink& sink) {
    const int64_t kQuiet = 1000000;
    int64_t t = start;
    for (size_t i = 0; i < durations.size(); ++i) {
        sink(Change{t, i % 2 == 0});
        t += durations[i];
    }
    if (!durations.empty()) sink(Change{t, durations.size() % 2 == 0});
    return t + kQuiet;
}

void ReadLircd(ByteSource& source, const RemoteSink& sink) { Reader(source, sink).Run(); }

}  // namespace decode
