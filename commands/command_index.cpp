#include "commands/command_index.h"

#include "commands/command_file.h"
#include "config/file_names.h"
#include "config/value_text.h"
#include "platform/dos.h"
#include "platform/guards.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/program.h"

static const char kIndexHeader[] = "[Code]\t[File]\t;[Description]";
constexpr uint16_t kDescriptionSteps = 10;
constexpr uint16_t kDescriptionPartMax = 100;
static const char kMoreSteps[] = " ...";

enum class IndexEntry : uint8_t { Written, Skipped, DosError };

// The description of one command file: the trimmed key texts of its first
// ten step lines, run together, and " ..." when there were ten. A delay
// that is not a number makes the file be skipped: one hand-edited file must
// not stop every start of the program.
static IndexEntry DescribeSteps(CommandWork& work, DosResult& error) {
    work.description[0] = 0;
    uint16_t steps = 0;
    while (steps < kDescriptionSteps) {
        bool remains = false;
        error = TextRemains(work.file, remains);
        if (error != kDosOk) return IndexEntry::DosError;
        if (!remains) break;
        error = ReadTextToken(work.file, work.token, sizeof work.token);
        if (error != kDosOk) return IndexEntry::DosError;
        int16_t delay = 0;
        if (ConvertInteger16(work.token, delay) != 0) return IndexEntry::Skipped;
        bool gotLine = false;
        error = ReadTextLine(work.file, work.token, kDescriptionPartMax + 1, gotLine);
        if (error != kDosOk) return IndexEntry::DosError;
        TrimBlanks(work.token);
        AppendText(work.description, sizeof work.description, work.token);
        ++steps;
    }
    if (steps == kDescriptionSteps) {
        // A description that fills its 255 characters is cut so that the
        // mark of more steps still fits.
        const uint16_t room = static_cast<uint16_t>(sizeof work.description - sizeof kMoreSteps);
        if (TextLength(work.description) > room) work.description[room] = 0;
        AppendText(work.description, sizeof work.description, kMoreSteps);
    }
    return IndexEntry::Written;
}

// One index line: the code, a TAB, the command file's path, a TAB, and a
// remark after a semicolon.
static DosResult WriteIndexLine(TextFile& index, const char* code, const char* path, const char* remark) {
    DosResult error = WriteTextPart(index, code);
    if (error == kDosOk) error = WriteTextPart(index, "\t");
    if (error == kDosOk) error = WriteTextPart(index, path);
    if (error == kDosOk) error = WriteTextPart(index, "\t;");
    if (error == kDosOk) error = WriteTextLine(index, remark);
    return error;
}

// The index line of the command file that the search left in the DTA.
static IndexEntry IndexCommandFile(Program& program, DosResult& error) {
    CommandWork& work = program.commandWork;
    error = kDosOk;
    CopyFromFar(work.fileName, FarAdd(program.dos.ProgramDta, kDtaFileName), 13);
    work.fileName[13] = 0;
    CopyText(work.path, sizeof work.path, program.CommandDir);
    AppendText(work.path, sizeof work.path, work.fileName);
    if (OpenTextFile(work.file, work.path) != kDosOk) return IndexEntry::Skipped;
    bool gotLine = false;
    error = ReadTextLine(work.file, work.line, sizeof work.line, gotLine);
    IndexEntry entry = error == kDosOk ? DescribeSteps(work, error) : IndexEntry::DosError;
    AbandonTextFile(work.file);
    if (entry != IndexEntry::Written) return entry;
    if (FindText(work.line, "Code=") < 0) return IndexEntry::Skipped;
    const char* code = work.line + FindChar(work.line, '=') + 1;
    error = WriteIndexLine(work.index, code, work.path, work.description);
    return error == kDosOk ? IndexEntry::Written : IndexEntry::DosError;
}

static bool RebuildIndex(Program& program) {
    CommandWork& work = program.commandWork;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    if (CreateTextFile(work.index, work.indexName) != kDosOk) return false;
    DosResult error = WriteTextLine(work.index, kIndexHeader);
    {
        // The search keeps its state in the DTA; the program's own is used so
        // that no other program's transfer area is written.
        ProgramDtaCurrent searchArea(program.dos);
        CopyText(work.pattern, sizeof work.pattern, program.CommandDir);
        AppendText(work.pattern, sizeof work.pattern, "*.CMD");
        // Any end of the search (no more files, a missing directory) ends the list.
        DosResult found = error == kDosOk ? DosFindFirst(work.pattern, kAttributeNormal) : kDosNoMoreFiles;
        while (found == kDosOk) {
            if (IndexCommandFile(program, error) == IndexEntry::DosError) break;
            found = DosFindNext();
        }
    }
    if (error == kDosOk) error = CloseTextFile(work.index);
    AbandonTextFile(work.index);
    if (error != kDosOk) {
        // A half-written index may end in a line cut short, naming no file:
        // without an index nothing is found until the next start builds it.
        DosDelete(work.indexName);
        // Ending the program is done as the program, with its own PSP current.
        RuntimeError(program.console, error, "UpdateIndex");
    }
    program.IndexAppendCount = 0;
    return true;
}

static bool AppendIndexLine(Program& program, const char* path, const char* code) {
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

bool UpdateIndex(Program& program, const char* path, const char* code) {
    if (path[0] == 0 && code[0] == 0) return RebuildIndex(program);
    return AppendIndexLine(program, path, code);
}

// The path that an index line gives when its code field is `code`; false
// when the code differs or the line has no separator.
static bool MatchIndexLine(char* line, const char* code, char* path) {
    int16_t separator = FindChar(line, '\t');
    if (separator < 0) separator = FindChar(line, ' ');
    if (separator < 0) return false;
    line[separator] = 0;
    if (!TextEquals(line, code)) return false;
    char* rest = line + separator + 1;
    if (TextLength(rest) > kFileNameMax) rest[kFileNameMax] = 0;
    while ((rest[0] == ' ' || rest[0] == '\t') && rest[1] != 0) ++rest;
    int16_t end = FindChar(rest, '\t');
    if (end < 0) end = FindChar(rest, ' ');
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

bool FindCommandFile(Program& program, const char* code, char* path) {
    CommandWork& work = program.commandWork;
    path[0] = 0;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    if (OpenTextFile(work.file, work.indexName) != kDosOk) return false;
    DosResult error = SkipTextLine(work.file);
    while (error == kDosOk) {
        bool remains = false;
        error = TextRemains(work.file, remains);
        if (error != kDosOk || !remains) break;
        bool candidate = false;
        error = ReadLineWithCode(work.file, code, work.line, candidate);
        if (error == kDosOk && candidate && MatchIndexLine(work.line, code, path)) break;
    }
    // A read error ends the lookup with nothing found, even after a match.
    if (error != kDosOk) path[0] = 0;
    AbandonTextFile(work.file);
    return path[0] != 0;
}
