// The rebuild of the command index at start-up: a line for every command
// file in CommandDir, described by its first steps.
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
static IndexEntry DescribeSteps(TextFile& file, IndexRebuildWork& rebuild, DosResult& error) {
    char (&description)[kTextLineMax + 1] = rebuild.description;
    char (&token)[kTextLineMax + 1] = rebuild.token;
    description[0] = 0;
    uint16_t steps = 0;
    while (steps < kDescriptionSteps) {
        bool remains = false;
        error = TextRemains(file, remains);
        if (error != kDosOk) return IndexEntry::DosError;
        if (!remains) break;
        error = ReadTextToken(file, token, sizeof token);
        if (error != kDosOk) return IndexEntry::DosError;
        int16_t delay = 0;
        if (ConvertInteger16(token, delay) != 0) return IndexEntry::Skipped;
        bool gotLine = false;
        error = ReadTextLine(file, token, kDescriptionPartMax + 1, gotLine);
        if (error != kDosOk) return IndexEntry::DosError;
        TrimBlanks(token);
        AppendText(description, sizeof description, token);
        ++steps;
    }
    if (steps == kDescriptionSteps) {
        // A description that fills its 255 characters is cut so that the
        // mark of more steps still fits.
        const uint16_t room = static_cast<uint16_t>(sizeof description - sizeof kMoreSteps);
        if (TextLength(description) > room) description[room] = 0;
        AppendText(description, sizeof description, kMoreSteps);
    }
    return IndexEntry::Written;
}

// The index line of the command file that the search left in the DTA.
static IndexEntry IndexCommandFile(Program& program, DosResult& error) {
    CommandWork& work = program.commandWork;
    IndexRebuildWork& rebuild = program.rebuildWork;
    error = kDosOk;
    CopyFromFar(rebuild.fileName, FarAdd(program.dos.ProgramDta, kDtaFileName), 13);
    rebuild.fileName[13] = 0;
    CopyText(work.path, sizeof work.path, program.CommandDir);
    AppendText(work.path, sizeof work.path, rebuild.fileName);
    if (OpenTextFile(work.file, work.path) != kDosOk) return IndexEntry::Skipped;
    bool gotLine = false;
    error = ReadTextLine(work.file, work.line, sizeof work.line, gotLine);
    IndexEntry entry = error == kDosOk ? DescribeSteps(work.file, rebuild, error) : IndexEntry::DosError;
    AbandonTextFile(work.file);
    if (entry != IndexEntry::Written) return entry;
    if (FindText(work.line, "Code=") < 0) return IndexEntry::Skipped;
    const char* code = work.line + FindChar(work.line, '=') + 1;
    error = WriteIndexLine(rebuild.index, code, work.path, rebuild.description);
    return error == kDosOk ? IndexEntry::Written : IndexEntry::DosError;
}

static bool RebuildIndex(Program& program) {
    CommandWork& work = program.commandWork;
    IndexRebuildWork& rebuild = program.rebuildWork;
    TextFile& index = rebuild.index;
    ProgramPspCurrent asProgram(program.dos);
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    if (CreateTextFile(index, work.indexName) != kDosOk) return false;
    DosResult error = WriteTextLine(index, kIndexHeader);
    {
        // The search keeps its state in the DTA; the program's own is used so
        // that no other program's transfer area is written.
        ProgramDtaCurrent searchArea(program.dos);
        CopyText(rebuild.pattern, sizeof rebuild.pattern, program.CommandDir);
        AppendText(rebuild.pattern, sizeof rebuild.pattern, "*.CMD");
        // Any end of the search (no more files, a missing directory) ends the list.
        DosResult found = error == kDosOk ? DosFindFirst(rebuild.pattern, kAttributeNormal) : kDosNoMoreFiles;
        while (found == kDosOk) {
            if (IndexCommandFile(program, error) == IndexEntry::DosError) break;
            found = DosFindNext();
        }
    }
    if (error == kDosOk) error = CloseTextFile(index);
    AbandonTextFile(index);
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

bool UpdateIndex(Program& program, const char* path, const char* code) {
    if (path[0] == 0 && code[0] == 0) return RebuildIndex(program);
    return AppendIndexLine(program, path, code);
}

