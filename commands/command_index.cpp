#include "commands/command_index.h"

#include "commands/command_file.h"
#include "config/file_names.h"
#include "config/value_text.h"
#include "platform/dos.h"
#include "platform/guards.h"
#include "platform/text.h"
#include "startup/program.h"

DosResult WriteIndexLine(TextFile& index, const char* code, const char* path, const char* remark) {
    DosResult error = WriteTextPart(index, code);
    if (error == kDosOk) error = WriteTextPart(index, "\t");
    if (error == kDosOk) error = WriteTextPart(index, path);
    if (error == kDosOk) error = WriteTextPart(index, "\t;");
    if (error == kDosOk) error = WriteTextLine(index, remark);
    return error;
}

bool AppendIndexLine(Program& program, const char* path, const char* code) {
    CommandWork& work = program.commandWork;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    // The index must exist: only the rebuild creates it.
    uint32_t length = 0;
    if (AppendTextFile(work.file, work.indexName, length) != kDosOk) return false;
    CopyText(work.line, sizeof work.line, "<action>");
    AppendUnsigned(work.line, sizeof work.line, program.IndexAppendCount + 1u);
    // A full disk may take part of the line: a cut line would name no file
    // and run into the next one appended, so a failed append takes it away.
    const DosResult error = CloseAppendedTextFile(work.file, length, WriteIndexLine(work.file, code, path, work.line));
    if (error != kDosOk) return false;
    ++program.IndexAppendCount;
    return true;
}

// Where a field of an index line ends: at its first TAB, or where it has
// none at its first blank; -1 when it has neither.
static int16_t FieldEnd(const char* text) {
    const int16_t tab = FindChar(text, '\t');
    return tab >= 0 ? tab : FindChar(text, ' ');
}

// The path that an index line gives when its code field is `code`; false
// when the code differs or the line has no separator.
static bool MatchIndexLine(char* line, const char* code, char* path) {
    const int16_t separator = FieldEnd(line);
    if (separator < 0) return false;
    line[separator] = 0;
    if (!TextEquals(line, code)) return false;
    char* rest = line + separator + 1;
    if (TextLength(rest) > kFileNameMax) rest[kFileNameMax] = 0;
    while ((rest[0] == ' ' || rest[0] == '\t') && rest[1] != 0) ++rest;
    int16_t end = FieldEnd(rest);
    if (end < 0) end = FindChar(rest, ';');
    CopyTextN(path, kFileNameMax + 1, rest, end < 0 ? TextLength(rest) : static_cast<uint16_t>(end));
    return true;
}

// Reads the index line from here into `line` when its code field can be
// `code`, that is when the line starts with the code and a TAB or blank
// follows it; any other line is passed over without being built.
static DosResult ReadLineWithCode(TextFile& file, const char* code, char* line, bool& candidate) {
    uint16_t matched = 0;
    DosResult result = ReadTextMatching(file, code, matched);
    int16_t next = kEndOfText;
    if (result == kDosOk) result = PeekTextChar(file, next);
    candidate = code[matched] == 0 && (next == '\t' || next == ' ');
    if (result != kDosOk) return result;
    if (!candidate) return SkipTextLine(file);
    CopyTextN(line, kTextLineMax + 1, code, matched);
    bool gotLine = false;
    return ReadTextLine(file, line + matched, static_cast<uint16_t>(kTextLineMax + 1 - matched), gotLine);
}

IndexLookup FindCommandFile(Program& program, const char* code, char* path) {
    CommandWork& work = program.commandWork;
    path[0] = 0;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    const DosResult opened = OpenTextFile(work.file, work.indexName);
    if (opened == kDosFileNotFound || opened == kDosPathNotFound) return IndexLookup::Absent;
    if (opened != kDosOk) return IndexLookup::Failed;
    DosResult error = SkipTextLine(work.file);
    while (error == kDosOk) {
        bool remains = false;
        error = TextRemains(work.file, remains);
        if (error != kDosOk || !remains) break;
        bool candidate = false;
        error = ReadLineWithCode(work.file, code, work.line, candidate);
        if (error == kDosOk && candidate && MatchIndexLine(work.line, code, path)) break;
    }
    AbandonTextFile(work.file);
    // A read error ends the lookup with nothing found, even after a match.
    if (error != kDosOk) {
        path[0] = 0;
        return IndexLookup::Failed;
    }
    return path[0] != 0 ? IndexLookup::Found : IndexLookup::Absent;
}
