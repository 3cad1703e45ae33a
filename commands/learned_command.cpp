#include "commands/learned_command.h"

#include "commands/command_file.h"
#include "commands/command_index.h"
#include "ir/serial_port.h"
#include "platform/bda.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/guards.h"
#include "platform/ports.h"
#include "platform/random.h"
#include "platform/text.h"
#include "startup/program.h"

constexpr uint16_t kWaitTone = 50;
constexpr uint16_t kWaitPasses = 10000;   // of 1 ms
constexpr uint16_t kTimerCheckPasses = 100;
constexpr int32_t kWaitTicks = 90;        // about 4.9 s
constexpr uint16_t kCommandNames = 65535;  // numbers 0 to 65534
// Draws of a command file name before the directory counts as full.
constexpr uint16_t kNameDraws = 1000;
// Where a replaced command file's new action is written first, and where
// the old file waits until the new one has its name. Not *.CMD names, so a
// leftover is never indexed.
static const char kTemporaryName[] = "LEARNED.$$$";
static const char kAsideName[] = "LEARNED.OLD";

static const char* Code(Program& program) { return program.decoder.LastIrCode; }

enum class NameState : uint8_t { Free, Taken, Unusable };

// Whether the file opens in `mode`; it is closed again at once.
static DosResult TryOpen(const char* path, OpenMode mode) {
    FileHandle handle = 0;
    const DosResult result = DosOpen(path, mode, handle);
    if (result == kDosOk) DosClose(handle);
    return result;
}

static NameState CommandNameState(const char* path) {
    const DosResult result = TryOpen(path, OpenMode::Read);
    if (result == kDosFileNotFound) return NameState::Free;
    // Access denied: a directory of that name, or a file someone has open.
    if (result == kDosOk || result == kDosAccessDenied) return NameState::Taken;
    return NameState::Unusable;
}

// A free name in CommandDir into `path`; false when the directory cannot be
// used or no free name turned up.
static bool DrawFreeCommandName(Program& program, char* path, uint16_t capacity) {
    for (uint16_t draw = 0; draw < kNameDraws; ++draw) {
        CopyText(path, capacity, program.CommandDir);
        AppendUnsigned(path, capacity, RandomBelow(program.randomSeed, kCommandNames));
        AppendText(path, capacity, ".CMD");
        const NameState state = CommandNameState(path);
        if (state == NameState::Free) return true;
        if (state == NameState::Unusable) return false;
    }
    return false;
}

bool CreateCommandFile(Program& program) {
    char* path = program.commandWork.path;
    if (!DrawFreeCommandName(program, path, sizeof program.commandWork.path)) return false;
    if (!WriteCommandFile(program, path, Code(program))) return false;
    if (AppendIndexLine(program, path, Code(program))) return true;
    // Without its line the button would do nothing until the next start.
    DosDelete(path);
    return false;
}

// The path of the file `name` in the directory of `path`; false when it
// would not fit.
static bool PathBeside(const char* path, const char* name, char* beside, uint16_t capacity) {
    uint16_t directoryLength = 0;
    for (uint16_t i = 0; path[i] != 0; ++i)
        if (path[i] == '\\' || path[i] == ':') directoryLength = static_cast<uint16_t>(i + 1);
    if (directoryLength + TextLength(name) + 1u > capacity) return false;
    CopyTextN(beside, capacity, path, directoryLength);
    AppendText(beside, capacity, name);
    return true;
}

static bool Writable(const char* path) { return TryOpen(path, OpenMode::Write) == kDosOk; }

// The old file is replaced only once the new action is written and closed,
// so a full disk leaves the old action; a read-only file stays as it is.
// Until the new file has taken the name, the old one is only moved aside:
// should the new one not take the name, the old one takes it back, and
// should that fail too, the action is written under the name itself. Each
// step that fails leaves the button a whole file under the name its index
// line gives, the old action or the new one; one failing after two others
// at worst leaves both beside it.
static bool ReplaceCommandFile(Program& program, const char* path) {
    CommandWork& work = program.commandWork;
    char* temporary = work.path;
    char* aside = work.indexName;  // each lookup and append names the index afresh
    if (!PathBeside(path, kTemporaryName, temporary, sizeof work.path) ||
        !PathBeside(path, kAsideName, aside, sizeof work.indexName))
        return false;
    if (!Writable(path) || !WriteCommandFile(program, temporary, Code(program))) return false;
    DosDelete(aside);  // left by a replacement cut short
    if (DosRename(path, aside) != kDosOk) {
        DosDelete(temporary);
        return false;
    }
    if (DosRename(temporary, path) == kDosOk) {
        DosDelete(aside);
        return true;
    }
    if (DosRename(aside, path) == kDosOk) {
        DosDelete(temporary);
        return false;
    }
    if (!WriteCommandFile(program, path, Code(program))) return false;
    DosDelete(temporary);
    DosDelete(aside);
    return true;
}

static bool StoreAction(Program& program) {
    // An empty recording stores nothing: a known button keeps its action,
    // and a new one gets no line for a file that is never written.
    if (program.action.LearnedCount == 0) return false;
    char* path = program.commandWork.commandPath;
    switch (FindCommandFile(program, Code(program), path)) {
    case IndexLookup::Found: return ReplaceCommandFile(program, path);
    case IndexLookup::Absent: return CreateCommandFile(program);
    case IndexLookup::Failed: break;
    }
    // The button may be known: a second file and line for it would never
    // play, so nothing is stored.
    return false;
}

// No further burst may change LastIrCode while the action is stored. DOS
// takes interrupts meanwhile, and one of them may have removed the copy: the
// serial port is not touched again then.
static bool StoreUnderArrivedCode(Program& program) {
    DisableInterrupts();
    SuspendReception(program.serial);
    const bool stored = StoreAction(program);
    NoTone();
    if (program.flags.Removed) return false;
    ResumeReception(program.serial);
    return stored;
}

static bool CodeArrived(const Program& program) {
    return *static_cast<const volatile char*>(&program.decoder.LastIrCode[0]) != 0;
}

bool WaitForButtonAndStore(Program& program) {
    EnableInterrupts();
    ResumeReception(program.serial);
    const uint32_t start = TickCount();
    uint32_t seen = start;
    program.decoder.LastIrCode[0] = 0;
    Tone(kWaitTone);
    for (uint16_t passes = kWaitPasses; passes > 0;) {
        if (CodeArrived(program)) return StoreUnderArrivedCode(program);
        // A removal request came meanwhile: only the tone is left to stop.
        if (program.flags.Removed) {
            NoTone();
            return false;
        }
        --passes;
        Delay(1);
        if (passes % kTimerCheckPasses == 0) {
            const uint32_t now = TickCount();
            if (now == seen) break;  // the timer has stopped
            seen = now;
        }
        // A count that wrapped at midnight gives a negative difference and
        // leaves only the pass limit.
        if (static_cast<int32_t>(TickCount() - start) >= kWaitTicks) break;
    }
    DisableInterrupts();
    NoTone();
    ResumeReception(program.serial);
    return false;
}

struct ToneStep {
    uint16_t frequency;  // 0: silence
    uint16_t milliseconds;
};
static const ToneStep kStoredSignal[] = {{1000, 50}, {0, 20}, {1000, 50}};
static const ToneStep kNothingStoredSignal[] = {{300, 200}, {500, 500}};

// Interrupts stay on during the signal, so the clock loses no ticks; a
// removal of the copy meanwhile cuts it short.
static void PlaySignal(Program& program, const ToneStep* steps, uint16_t count) {
    EnableInterrupts();
    for (uint16_t i = 0; i < count && !program.flags.Removed; ++i) {
        if (steps[i].frequency != 0) {
            Tone(steps[i].frequency);
        } else {
            NoTone();
        }
        Delay(steps[i].milliseconds);
    }
    NoTone();
    DisableInterrupts();
}

static void SoundSignal(Program& program, bool stored) {
    if (stored) {
        PlaySignal(program, kStoredSignal, sizeof kStoredSignal / sizeof kStoredSignal[0]);
    } else {
        PlaySignal(program, kNothingStoredSignal, sizeof kNothingStoredSignal / sizeof kNothingStoredSignal[0]);
    }
}

void SaveLearnedCommand(Program& program) {
    program.action.PlaybackActive = false;
    bool stored = false;
    {
        ProgramDosContext asProgram(program.dos);
        stored = WaitForButtonAndStore(program);
    }
    if (program.flags.Removed) return;
    SoundSignal(program, stored);
    program.flags.LearningInProgress = 0;
}
