#include "commands/command_file.h"

#include "config/value_text.h"
#include "platform/dos_context.h"
#include "platform/guards.h"
#include "platform/text.h"
#include "startup/program.h"

static const char kCommandHeader[] = "[Delay]\t[Key]\tCode=";

// Gives up a write: closes the file without caring and deletes it, so that
// no half-written command is indexed and played at the next start.
static bool AbandonWrite(CommandWork& work, const char* path) {
    AbandonTextFile(work.file);
    DosDelete(path);
    return false;
}

bool WriteCommandFile(Program& program, const char* path, const char* code) {
    Action& action = program.action;
    CommandWork& work = program.commandWork;
    if (action.LearnedCount < 1) return true;
    // Recording stops at the buffer's end; a larger count is never trusted.
    uint16_t count = action.LearnedCount < kActionSteps ? action.LearnedCount : kActionSteps;
    ProgramPspCurrent asProgram(program.dos);
    if (CreateTextFile(work.file, path) != kDosOk) return false;
    CopyText(work.line, sizeof work.line, kCommandHeader);
    AppendText(work.line, sizeof work.line, code);
    if (WriteTextLine(work.file, work.line) != kDosOk) return AbandonWrite(work, path);
    for (uint16_t i = 0; i < count; ++i) {
        work.line[0] = 0;
        AppendUnsigned(work.line, sizeof work.line, action.ActionDelays[i]);
        AppendChar(work.line, sizeof work.line, '\t');
        KeyCodeToText(program.keyNames, action.ActionKeys[i], work.keyText);
        AppendText(work.line, sizeof work.line, work.keyText);
        if (WriteTextLine(work.file, work.line) != kDosOk) return AbandonWrite(work, path);
    }
    // Closing writes the last buffered part: a full disk shows here.
    if (CloseTextFile(work.file) != kDosOk) return AbandonWrite(work, path);
    return true;
}

enum class StepRead : uint8_t { Step, NoStep, Failed };

// One step line from its delay on. The delay is tested as soon as it is
// read, so that a bad delay on the last line fails the load instead of
// leaving garbage in the buffer. `key` is 0 when the line gives no step.
static StepRead ReadStepLine(Program& program, uint16_t& delay, KeyCode& key) {
    CommandWork& work = program.commandWork;
    TextFile& file = work.file;
    key = 0;
    if (ReadTextToken(file, work.line, sizeof work.line) != kDosOk) return StepRead::Failed;
    int16_t value = 0;
    if (ConvertInteger16(work.line, value) != 0) return StepRead::Failed;
    delay = static_cast<uint16_t>(value);
    int16_t c = kEndOfText;
    for (;;) {
        if (PeekTextChar(file, c) != kDosOk) return StepRead::Failed;
        if (c != ' ' && c != '\t') break;
        ReadTextChar(file, c);
    }
    if (c == '\r' || c == '\n' || c == kEndOfText) return StepRead::NoStep;
    bool gotLine = false;
    if (ReadTextLine(file, work.keyText, sizeof work.keyText, gotLine) != kDosOk) return StepRead::Failed;
    TrimBlanks(work.keyText);
    key = KeyTextToCode(program.keyNames, work.keyText);
    return key == 0 ? StepRead::NoStep : StepRead::Step;
}

bool ReadCommandFile(Program& program, const char* path) {
    Action& action = program.action;
    CommandWork& work = program.commandWork;
    ProgramPspCurrent asProgram(program.dos);
    if (OpenTextFile(work.file, path) != kDosOk) return false;
    bool failed = SkipTextLine(work.file) != kDosOk;
    uint16_t count = 0;
    // Steps past the buffer's capacity are ignored: the load stops there and
    // plays the first 1000.
    while (!failed && count < kActionSteps) {
        bool remains = false;
        if (TextRemains(work.file, remains) != kDosOk) {
            failed = true;
            break;
        }
        if (!remains) break;
        uint16_t delay = 0;
        KeyCode key = 0;
        StepRead read = ReadStepLine(program, delay, key);
        if (read == StepRead::Failed) failed = true;
        if (read != StepRead::Step) continue;
        action.ActionKeys[count] = key;
        action.ActionDelays[count] = program.DelayOverride ? static_cast<uint16_t>(program.DelayOverrideValue) : delay;
        ++count;
    }
    // A failing close of a file only read loses nothing.
    AbandonTextFile(work.file);
    if (failed) return false;
    action.StepCount = count;
    action.StepsSent = 0;
    // An action without steps has no first delay: it ends on the first tick
    // instead of waiting for whatever the buffer held before.
    action.NextDelay = count > 0 ? action.ActionDelays[0] : 0;
    action.TicksSinceKey = 0;
    action.StalledTicks = 0;
    // The timer hook may look at the flags at any moment: every store above
    // must be done before they are set.
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    action.ActionInUse = true;
    action.PlaybackActive = true;
    return true;
}
