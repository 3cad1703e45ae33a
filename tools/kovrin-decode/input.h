// kovrin-decode's input: the recording read as a stream, in memory that does
// not grow with it. A mode2 recording gives changes of the receiver's level,
// a service log gives whole bursts as KOVRIN.EXE captured them; either
// reader stops at the first malformed line and says which it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace decode {

struct Change {
    int64_t us;  // microseconds
    bool pulse;  // the level after the change is IR light
};

struct InputError {
    size_t line;  // 0: not tied to a line (a read error)
    std::string reason;
};

// A token as a message shows it: between double quotes, at most 40
// characters, with every character outside printable ASCII (and the quote
// and the backslash) written as an escape, and "..." after a longer one.
std::string Quote(const char* text, size_t length);
inline std::string Quote(const std::string& text) { return Quote(text.data(), text.size()); }

// Decimal digits alone, at most 15 of them.
bool ParseUnsigned(const std::string& text, uint64_t& value);

// The recording a command line names: the file, or standard input for none
// or "-". `name` is how messages call it. Null, after a message from `tool`
// on standard error, when the file cannot be opened.
std::FILE* OpenRecording(const char* tool, const char* file, std::string& name);

// Bytes from a file, with room to put back what was read ahead. A read error
// ends the bytes; Error() then gives its errno.
class ByteSource {
public:
    explicit ByteSource(std::FILE* file) : file_(file) {}
    int Get();  // a byte, or EOF
    // Read again first: `newlines` line ends, then `bytes`.
    void PutBack(size_t newlines, const std::string& bytes) {
        newlines_ = newlines;
        back_ = bytes;
        backPosition_ = 0;
    }
    int Error() const { return error_; }

private:
    std::FILE* file_;
    size_t newlines_ = 0;
    std::string back_;
    size_t backPosition_ = 0;
    unsigned char buffer_[65536];
    size_t position_ = 0, count_ = 0;
    int error_ = 0;
};

// The first line that holds more than blanks is a service log's separator.
// Reads ahead to find out and puts back what it read.
bool LooksLikeServiceLog(ByteSource& source);

// One level of a mode2 recording, as the reader found it.
typedef std::function<void(const Change&)> ChangeSink;
// mode2 text: "pulse N" / "space N" lines (also "timeout N", a space), or
// lines of numbers alternating pulse and space from the first number on.
// Gives the changes: the start of every level from the first pulse on, and
// the end of the last level when it is a pulse.
bool ReadMode2(ByteSource& source, const ChangeSink& sink, InputError& error);

// One entry of a service log: its changes, times from the entry's first
// change, and the code its code line holds (`logged` false when the entry
// ended without one).
struct LogEntry {
    std::vector<Change> changes;
    bool logged = false;
    std::string code;
    size_t codeLine = 0;
};
typedef std::function<void(const LogEntry&)> EntrySink;
// A service log: each entry from its separator line to its code line. The
// end-of-level lines "T<TAB>L<TAB>D" must agree with the change lines around
// them, times must not go backwards and levels must alternate.
bool ReadServiceLog(ByteSource& source, const EntrySink& sink, InputError& error);

}  // namespace decode
