#include "config/text_file.h"

static void ResetTextFile(TextFile& file, FileHandle handle, bool writing) {
    file.handle = handle;
    file.isOpen = true;
    file.writing = writing;
    file.ended = false;
    file.position = 0;
    file.count = 0;
}

// Opens for reading, or creates for writing.
__attribute__((noinline)) static DosResult StartTextFile(TextFile& file, const char* path, bool writing) {
    file.isOpen = false;
    FileHandle handle = 0;
    const DosResult result = writing ? DosCreate(path, handle) : DosOpen(path, OpenMode::Read, handle);
    if (result == kDosOk) ResetTextFile(file, handle, writing);
    return result;
}

DosResult OpenTextFile(TextFile& file, const char* path) { return StartTextFile(file, path, false); }

DosResult CreateTextFile(TextFile& file, const char* path) { return StartTextFile(file, path, true); }

DosResult AppendTextFile(TextFile& file, const char* path, uint32_t& length) {
    file.isOpen = false;
    FileHandle handle = 0;
    DosResult result = DosOpen(path, OpenMode::Write, handle);
    if (result != kDosOk) return result;
    result = DosSeekEnd(handle, length);
    if (result != kDosOk) {
        DosClose(handle);
        return result;
    }
    ResetTextFile(file, handle, true);
    return kDosOk;
}

static DosResult FlushTextFile(TextFile& file) {
    if (file.count == 0) return kDosOk;
    uint16_t done = 0;
    DosResult result = DosWrite(file.handle, file.buffer, file.count, done);
    if (result == kDosOk && done != file.count) result = kDosWriteFault;
    file.count = 0;
    return result;
}

DosResult CloseTextFile(TextFile& file) {
    if (!file.isOpen) return kDosOk;
    DosResult result = file.writing ? FlushTextFile(file) : kDosOk;
    file.isOpen = false;
    DosResult closed = DosClose(file.handle);
    return result != kDosOk ? result : closed;
}

void AbandonTextFile(TextFile& file) {
    if (!file.isOpen) return;
    file.isOpen = false;
    DosClose(file.handle);
}

DosResult CloseAppendedTextFile(TextFile& file, uint32_t length, DosResult error) {
    if (!file.isOpen) return error;
    if (error == kDosOk) error = FlushTextFile(file);
    if (error != kDosOk && DosSeekStart(file.handle, length) == kDosOk) {
        // A write of no bytes ends the file where it is.
        uint16_t done = 0;
        DosWrite(file.handle, file.buffer, 0, done);
    }
    file.isOpen = false;
    DosClose(file.handle);
    return error;
}

// Makes sure a byte is buffered unless the file has ended.
static DosResult FillTextBuffer(TextFile& file) {
    if (file.ended || file.position < file.count) return kDosOk;
    uint16_t done = 0;
    DosResult result = DosRead(file.handle, file.buffer, kTextBufferSize, done);
    file.position = 0;
    file.count = result == kDosOk ? done : 0;
    file.buffer[file.count] = '\r';
    if (file.count == 0) file.ended = true;
    return result;
}

DosResult PeekTextChar(TextFile& file, int16_t& character) {
    character = kEndOfText;
    DosResult result = FillTextBuffer(file);
    if (result != kDosOk || file.ended) return result;
    uint8_t byte = file.buffer[file.position];
    if (byte == 26) {
        file.ended = true;
        return kDosOk;
    }
    character = byte;
    return kDosOk;
}

DosResult ReadTextChar(TextFile& file, int16_t& character) {
    DosResult result = PeekTextChar(file, character);
    if (character != kEndOfText) ++file.position;
    return result;
}

DosResult SkipTextBlanks(TextFile& file) {
    for (;;) {
        int16_t character;
        DosResult result = PeekTextChar(file, character);
        if (character == kEndOfText || character > 32) return result;
        ++file.position;
    }
}

DosResult TextRemains(TextFile& file, bool& remains) {
    DosResult result = SkipTextBlanks(file);
    // The blanks end at a character above 32, else the file has ended.
    remains = result == kDosOk && !file.ended;
    return result;
}

DosResult ReadTextToken(TextFile& file, char* token, uint16_t capacity) {
    uint16_t length = 0;
    for (;;) {
        int16_t character;
        DosResult result = PeekTextChar(file, character);
        if (result != kDosOk || character == kEndOfText || character <= 32) {
            token[length] = 0;
            return result;
        }
        ++file.position;
        if (length + 1 < capacity) token[length++] = static_cast<char>(character);
    }
}

// A line ends at CR or at a LF, the file at 26. No character above 26 does,
// so the loop below tests each byte once, for 26 or less, and sorts out only
// those; the CR kept after the buffered bytes stops it at the buffer's end.
static bool EndsLine(uint8_t byte) { return byte <= 26 && (byte == '\r' || byte == '\n' || byte == 26); }

// The first byte from `next` on that ends the line or the buffered bytes.
// Two bytes a round halve the loop's jumps; the second is read only when
// the first is above 26, so never past the CR after the buffered bytes.
static const uint8_t* LineEnd(const uint8_t* next) {
    for (;; ++next) {
        while (next[0] > 26 && next[1] > 26) next += 2;
        if (next[0] > 26) ++next;
        if (EndsLine(*next)) return next;
    }
}

DosResult ReadTextLine(TextFile& file, char* line, uint16_t capacity, bool& gotLine) {
    char* kept = line;
    uint16_t room = capacity <= kTextLineMax ? capacity - 1 : kTextLineMax;
    int16_t character;
    DosResult result = PeekTextChar(file, character);
    gotLine = character != kEndOfText;
    while (character != kEndOfText) {
        const uint8_t* next = file.buffer + file.position;
        const uint8_t* const end = LineEnd(next);
        for (; next != end && room != 0; --room) *kept++ = static_cast<char>(*next++);
        file.position = static_cast<uint16_t>(end - file.buffer);
        if (file.position == file.count) {
            result = PeekTextChar(file, character);
            continue;
        }
        const uint8_t byte = *end;
        if (byte == 26) {
            file.ended = true;
            break;
        }
        // A lone LF is the whole line end; a LF right after a CR belongs to it.
        ++file.position;
        if (byte == '\n') break;
        if (file.position == file.count) result = PeekTextChar(file, character);
        // A refill leaves the next byte at the position as well; where
        // nothing more was read, that is the CR kept after the buffer.
        if (file.buffer[file.position] == '\n') ++file.position;
        break;
    }
    *kept = 0;
    file.lineLength = static_cast<uint16_t>(kept - line);
    return result;
}

DosResult ReadTextMatching(TextFile& file, const char* text, uint16_t& count) {
    uint16_t matched = 0;
    int16_t character;
    DosResult result;
    while ((result = PeekTextChar(file, character)) == kDosOk && character != kEndOfText) {
        const uint8_t* next = file.buffer + file.position;
        for (; matched < kTextLineMax; ++next, ++matched) {
            const uint8_t wanted = static_cast<uint8_t>(text[matched]);
            if (*next != wanted || EndsLine(wanted) || wanted == 0) break;
        }
        file.position = static_cast<uint16_t>(next - file.buffer);
        if (file.position != file.count) break;
    }
    count = matched;
    return result;
}

DosResult SkipTextLine(TextFile& file) {
    char nothing[1];
    bool gotLine;
    return ReadTextLine(file, nothing, 1, gotLine);
}

DosResult WriteTextPart(TextFile& file, const char* text) {
    for (; *text != 0; ++text) {
        if (file.count == kTextBufferSize) {
            DosResult result = FlushTextFile(file);
            if (result != kDosOk) return result;
        }
        file.buffer[file.count++] = static_cast<uint8_t>(*text);
    }
    return kDosOk;
}

DosResult WriteTextLine(TextFile& file, const char* text) {
    DosResult result = WriteTextPart(file, text);
    return result == kDosOk ? WriteTextPart(file, "\r\n") : result;
}
