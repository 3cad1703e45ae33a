#include "config/text_file.h"

static void ResetTextFile(TextFile& file, FileHandle handle, bool writing) {
    file.handle = handle;
    file.isOpen = true;
    file.writing = writing;
    file.ended = false;
    file.position = 0;
    file.count = 0;
}

DosResult OpenTextFile(TextFile& file, const char* path) {
    file.isOpen = false;
    FileHandle handle = 0;
    DosResult result = DosOpen(path, OpenMode::Read, handle);
    if (result == kDosOk) ResetTextFile(file, handle, false);
    return result;
}

DosResult CreateTextFile(TextFile& file, const char* path) {
    file.isOpen = false;
    FileHandle handle = 0;
    DosResult result = DosCreate(path, handle);
    if (result == kDosOk) ResetTextFile(file, handle, true);
    return result;
}

DosResult AppendTextFile(TextFile& file, const char* path) {
    file.isOpen = false;
    FileHandle handle = 0;
    DosResult result = DosOpen(path, OpenMode::Write, handle);
    if (result != kDosOk) return result;
    result = DosSeekEnd(handle);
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

// Makes sure a byte is buffered unless the file has ended.
static DosResult FillTextBuffer(TextFile& file) {
    if (file.ended || file.position < file.count) return kDosOk;
    uint16_t done = 0;
    DosResult result = DosRead(file.handle, file.buffer, kTextBufferSize, done);
    file.position = 0;
    file.count = result == kDosOk ? done : 0;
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
        if (result != kDosOk || character == kEndOfText || character > 32) return result;
        ++file.position;
    }
}

DosResult TextRemains(TextFile& file, bool& remains) {
    DosResult result = SkipTextBlanks(file);
    int16_t character = kEndOfText;
    if (result == kDosOk) result = PeekTextChar(file, character);
    remains = character != kEndOfText;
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

DosResult ReadTextLine(TextFile& file, char* line, uint16_t capacity, bool& gotLine) {
    uint16_t length = 0;
    int16_t character;
    DosResult result = PeekTextChar(file, character);
    gotLine = character != kEndOfText;
    while (result == kDosOk && character != kEndOfText) {
        ++file.position;
        if (character == '\r') {
            result = PeekTextChar(file, character);
            if (result == kDosOk && character == '\n') ++file.position;
            break;
        }
        if (length + 1 < capacity && length < kTextLineMax) line[length++] = static_cast<char>(character);
        result = PeekTextChar(file, character);
    }
    line[length] = 0;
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
