// Text files read as lines or as a stream of characters, and written as
// lines, through a buffer in a record the caller owns. Every file reader of
// the program goes through here, so the line rules hold everywhere: a line
// ends at CR or at a LF, a LF right after the CR belongs to that line end
// (files written on other systems end their lines in LF alone), the
// character 26 ends the file, and a line is cut at 255 characters (the rest
// of a long line is passed over, not read as another line). Written lines
// end in CR LF. Every operation gives the DOS error code, 0 on success.
#pragma once
#include "platform/dos.h"

constexpr uint16_t kTextLineMax = 255;
constexpr uint16_t kTextBufferSize = 512;
constexpr int16_t kEndOfText = -1;

struct TextFile {
    FileHandle handle;
    bool isOpen;
    bool writing;
    bool ended;         // 26 seen or nothing more to read
    uint16_t position;  // next byte in the buffer (reading)
    uint16_t count;     // bytes in the buffer
    uint16_t lineLength;  // characters kept by the last ReadTextLine, NULs among them
    uint8_t buffer[kTextBufferSize + 1];  // a CR after the bytes read
};

DosResult OpenTextFile(TextFile& file, const char* path);    // for reading
DosResult CreateTextFile(TextFile& file, const char* path);  // for writing, truncates
// For writing at the end; must exist. `length` is what the file held.
DosResult AppendTextFile(TextFile& file, const char* path, uint32_t& length);
// Writes what is buffered (when writing) and closes. Closing a record that is
// not open does nothing.
DosResult CloseTextFile(TextFile& file);
// Closes without caring for the result, on the way out after another error.
void AbandonTextFile(TextFile& file);
// Closes a file opened by AppendTextFile. When `error` (what the writes
// gave) or writing the buffered rest fails, the file is first cut back to
// the `length` it had, so a failed append leaves nothing of itself. Once
// everything is written the append is made: a close that fails then
// cannot take it back, and is no failure of the append.
DosResult CloseAppendedTextFile(TextFile& file, uint32_t length, DosResult error);

// The next character, or kEndOfText; Peek leaves it to be read.
DosResult PeekTextChar(TextFile& file, int16_t& character);
DosResult ReadTextChar(TextFile& file, int16_t& character);
// Passes over characters with codes 0 to 32, line ends included.
DosResult SkipTextBlanks(TextFile& file);
// Passes over the characters 0 to 32, then tells whether anything is left.
DosResult TextRemains(TextFile& file, bool& remains);
// A token: the characters above 32 from here on, cut to `capacity - 1`; the
// rest of a long token is passed over. The character that ends it stays.
DosResult ReadTextToken(TextFile& file, char* token, uint16_t capacity);
// The rest of the current line, at most `capacity - 1` characters kept, the
// rest of the line passed over with its line end. `gotLine` is false only
// when the file had already ended.
DosResult ReadTextLine(TextFile& file, char* line, uint16_t capacity, bool& gotLine);
DosResult SkipTextLine(TextFile& file);
// Passes over the characters of the current line that agree with `text`
// from its start, at most kTextLineMax; `count` tells how many did. The
// first one that differs stays to be read.
DosResult ReadTextMatching(TextFile& file, const char* text, uint16_t& count);

// `text` and CR LF. A write that stores fewer bytes than asked (a full
// disk) gives kDosWriteFault.
DosResult WriteTextLine(TextFile& file, const char* text);
DosResult WriteTextPart(TextFile& file, const char* text);  // no line end
