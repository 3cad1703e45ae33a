#include "tools/kovrin-decode/input.h"

#include <cerrno>
#include <cstring>

#include "ir/pulse_buffer.h"

namespace decode {

namespace {

const char kSeparator[] = ";----------------------------------------";
const size_t kQuotedMax = 40;
// A token is kept only as far as a message quotes it; no valid one is
// longer.
const size_t kTokenKept = kQuotedMax + 1;
// No valid log line is longer; a longer one is kept as far as it is quoted.
const size_t kLogLineKept = 200;
const size_t kEntryMaxChanges = 260;
// Longer recordings (over 31 years) are refused rather than let the running
// time overflow.
const uint64_t kRecordingMaxUs = 1000000000000000ull;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A line without its end; `cut` tells that it was longer than `kept`.
// False at the end of the input.
bool ReadLine(ByteSource& source, std::string& line, size_t kept, bool& cut) {
    line.clear();
    cut = false;
    int c = source.Get();
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = source.Get()) {
        if (line.size() < kept) {
            line.push_back(static_cast<char>(c));
        } else {
            cut = true;
        }
    }
    while (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// ---- mode2 ----

// Words of a mode2 recording with the number of the line each stands on.
class WordReader {
public:
    explicit WordReader(ByteSource& source) : source_(source) {}
    // False at the end of the input. A word is kept to kTokenKept
    // characters, the rest passed over.
    bool Next(std::string& word, size_t& line) {
        int c = source_.Get();
        for (; c == '\n' || IsBlank(c); c = source_.Get())
            if (c == '\n') ++line_;
        if (c == EOF) return false;
        word.clear();
        for (; c != EOF && c != '\n' && !IsBlank(c); c = source_.Get())
            if (word.size() < kTokenKept) word.push_back(static_cast<char>(c));
        line = line_;
        if (c == '\n') ++line_;
        return true;
    }

private:
    ByteSource& source_;
    size_t line_ = 1;
};

// Levels in, changes out: the idle spaces before the first pulse are passed
// over, two levels of one kind in a row make one.
class LevelJoiner {
public:
    explicit LevelJoiner(const ChangeSink& sink) : sink_(sink) {}
    void Add(bool pulse, uint64_t us) {
        if (!started_ && !pulse) return;
        if (!started_ || pulse != previousPulse_) sink_({t_, pulse});
        started_ = true;
        previousPulse_ = pulse;
        t_ += static_cast<int64_t>(us);
    }
    void Finish() {
        if (started_ && previousPulse_) sink_({t_, false});
    }

private:
    const ChangeSink& sink_;
    bool started_ = false;
    bool previousPulse_ = false;
    int64_t t_ = 0;
};

bool IsLevelName(const std::string& word) { return word == "pulse" || word == "space" || word == "timeout"; }

}  // namespace

bool ParseUnsigned(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::FILE* OpenRecording(const char* tool, const char* file, std::string& name) {
    const bool fromFile = file != nullptr && std::strcmp(file, "-") != 0;
    name = fromFile ? file : "standard input";
    std::FILE* opened = fromFile ? std::fopen(file, "rb") : stdin;
    if (opened == nullptr) std::fprintf(stderr, "%s: cannot open %s: %s\n", tool, name.c_str(), std::strerror(errno));
    return opened;
}

std::string Quote(const char* text, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (size_t i = 0; i < length && i < kQuotedMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
        } else {
            quoted += "\\x";
            quoted += kHex[c >> 4];
            quoted += kHex[c & 0x0F];
        }
    }
    if (length > kQuotedMax) quoted += "...";
    return quoted + "\"";
}

int ByteSource::Get() {
    if (newlines_ > 0) {
        --newlines_;
        return '\n';
    }
    if (backPosition_ < back_.size()) return static_cast<unsigned char>(back_[backPosition_++]);
    if (position_ == count_) {
        if (error_ != 0 || file_ == nullptr) return EOF;
        count_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        position_ = 0;
        if (count_ == 0) {
            if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
            return EOF;
        }
    }
    return buffer_[position_++];
}

bool LooksLikeServiceLog(ByteSource& source) {
    // Blank lines ahead count only as line ends for either reader; the
    // deciding line goes back as read, as far as it was read.
    size_t blankLines = 0;
    for (;;) {
        std::string line;
        int c = source.Get();
        for (; c != EOF && c != '\n' && line.size() < sizeof kSeparator; c = source.Get())
            line.push_back(static_cast<char>(c));
        const bool whole = c == EOF || c == '\n';
        if (whole && IsBlankLine(line)) {
            if (c == EOF) {
                source.PutBack(blankLines, "");
                return false;
            }
            ++blankLines;
            continue;
        }
        if (!whole && IsBlankLine(line)) {
            // A long run of blanks: pass over it, it decides nothing.
            for (; c != EOF && c != '\n' && IsBlank(c); c = source.Get()) {}
            if (c == '\n' || c == EOF) {
                if (c == EOF) {
                    source.PutBack(blankLines, "");
                    return false;
                }
                ++blankLines;
                continue;
            }
        }
        std::string stripped = line;
        while (!stripped.empty() && stripped.back() == '\r') stripped.pop_back();
        const bool isLog = whole && stripped == kSeparator;
        if (c != EOF) line.push_back(static_cast<char>(c));
        source.PutBack(blankLines, line);
        return isLog;
    }
}

bool ReadMode2(ByteSource& source, const ChangeSink& sink, InputError& error) {
    WordReader words(source);
    LevelJoiner levels(sink);
    int style = 0;  // 1 named lines, 2 number lines
    bool nextPulse = true;
    uint64_t total = 0;  // of every duration read, each below 10^15
    // The named line under way: its name, its number and how many words.
    std::string name, number;
    size_t lineWords = 0, currentLine = 0;

    auto endNamedLine = [&]() {
        uint64_t us = 0;
        if (lineWords != 2 || !ParseUnsigned(number, us)) {
            error = {currentLine, "expected \"" + name + " N\" with N in microseconds"};
            return false;
        }
        levels.Add(name == "pulse", us);
        total += us;
        if (total > kRecordingMaxUs) {
            error = {currentLine, "the recording is longer than 10^15 microseconds"};
            return false;
        }
        return true;
    };

    std::string word;
    size_t line = 0;
    while (words.Next(word, line)) {
        if (line != currentLine) {
            if (style == 1 && lineWords > 0 && !endNamedLine()) return false;
            currentLine = line;
            lineWords = 0;
            const bool named = IsLevelName(word);
            if (style == 0) style = named ? 1 : 2;
            if ((style == 1) != named) {
                error = {line, named ? "a pulse/space line among lines of numbers"
                                     : "expected \"pulse N\" or \"space N\", not " + Quote(word)};
                return false;
            }
        }
        if (style == 1) {
            if (lineWords == 0) name = word;
            if (lineWords == 1) number = word;
            ++lineWords;
            continue;
        }
        uint64_t us = 0;
        if (!ParseUnsigned(word, us)) {
            error = {line, Quote(word) + " is not a duration in microseconds"};
            return false;
        }
        levels.Add(nextPulse, us);
        nextPulse = !nextPulse;
        total += us;
        if (total > kRecordingMaxUs) {
            error = {line, "the recording is longer than 10^15 microseconds"};
            return false;
        }
    }
    if (style == 1 && lineWords > 0 && !endNamedLine()) return false;
    levels.Finish();
    return true;
}

// ---- service log ----

namespace {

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

// The code of a code line: "Code= ", the code, then ";" and the rest.
std::string LoggedCode(const std::string& line) {
    std::string code = line.substr(5, line.find(';') == std::string::npos ? std::string::npos : line.find(';') - 5);
    const size_t first = code.find_first_not_of(' ');
    const size_t last = code.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : code.substr(first, last - first + 1);
}

// The lines of one entry in the order the program writes them: change 0,
// then for each further change the end of the level before it and the
// change itself, then the code line.
class EntryChecker {
public:
    void Start() {
        entry_ = LogEntry();
        after_ = After::Separator;
    }
    LogEntry& Entry() { return entry_; }
    bool AtEndOfLevel() const { return after_ == After::EndOfLevel; }

    const char* Change(int64_t us, bool low) {
        if (after_ == After::Change) return "expected the end of the level before this change";
        if (after_ == After::Separator && us != 0) return "the entry's first change is not at 0.000";
        if (after_ == After::EndOfLevel) {
            if (us != endTime_) return "the change is not at the time its level's end gave";
            if (low == lastLow_) return "the level does not alternate";
        }
        if (entry_.changes.size() >= kEntryMaxChanges) return "more than 260 changes in one entry";
        entry_.changes.push_back({us, low});
        lastTime_ = us;
        lastLow_ = low;
        after_ = After::Change;
        return nullptr;
    }

    const char* EndOfLevel(int64_t us, bool low, int64_t length) {
        if (after_ != After::Change) return "an end of level without its change line";
        if (low != lastLow_) return "the end of level gives another level than its change";
        if (us < lastTime_) return "the time goes backwards";
        // Stamped in microseconds, as the entry is formed, a longer level
        // than this does not fit the PulseBuffer; no capture gives one.
        if (!StampFollows(lastTime_, us)) return "the level lasts 2^32 microseconds or more";
        // Each of the three numbers was rounded to the microsecond on its
        // own, so the difference may be off by one.
        const int64_t difference = us - lastTime_;
        if (length < difference - 1 || length > difference + 1) return "D is not the difference of the two times";
        endTime_ = us;
        after_ = After::EndOfLevel;
        return nullptr;
    }

private:
    enum class After { Separator, Change, EndOfLevel };
    LogEntry entry_;
    After after_ = After::Separator;
    int64_t lastTime_ = 0, endTime_ = 0;
    bool lastLow_ = false;
};

}  // namespace

bool ReadServiceLog(ByteSource& source, const EntrySink& sink, InputError& error) {
    EntryChecker checker;
    bool inEntry = false;
    std::string line;
    bool cut = false;
    for (size_t number = 1; ReadLine(source, line, kLogLineKept, cut); ++number) {
        if (!cut && line == kSeparator) {
            if (inEntry) sink(checker.Entry());  // an entry broken off, as a full disk leaves it
            checker.Start();
            inEntry = true;
            continue;
        }
        if (!cut && IsBlankLine(line)) continue;
        if (!inEntry) {
            error = {number, "expected the separator line of a log entry, not " + Quote(line)};
            return false;
        }
        if (!cut && line.compare(0, 5, "Code=") == 0) {
            if (checker.AtEndOfLevel()) {
                error = {number, "the entry ends after the end of a level, without its change"};
                return false;
            }
            LogEntry& entry = checker.Entry();
            entry.logged = true;
            entry.code = LoggedCode(line);
            entry.codeLine = number;
            sink(entry);
            inEntry = false;
            continue;
        }
        const std::vector<std::string> fields = SplitTabs(line);
        int64_t us = 0, length = 0;
        if (cut || (fields.size() != 2 && fields.size() != 3) || !ParseMilliseconds(fields[0], us) ||
            (fields[1] != "0" && fields[1] != "1") || (fields.size() == 3 && !ParseMilliseconds(fields[2], length))) {
            error = {number, "expected \"T<TAB>L\", \"T<TAB>L<TAB>D\" or the code line, not " +
                                 Quote(line.data(), cut ? line.size() + 1 : line.size())};
            return false;
        }
        const bool low = fields[1] == "1";
        const char* fault = fields.size() == 3 ? checker.EndOfLevel(us, low, length) : checker.Change(us, low);
        if (fault != nullptr) {
            error = {number, fault};
            return false;
        }
    }
    if (inEntry) sink(checker.Entry());
    return true;
}

}  // namespace decode
