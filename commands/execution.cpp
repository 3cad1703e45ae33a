#include "commands/execution.h"

#include "commands/command_file.h"
#include "commands/command_index.h"
#include "ir/burst_code.h"
#include "ir/serial_port.h"
#include "platform/console.h"
#include "platform/guards.h"
#include "startup/program.h"

constexpr uint16_t kLoadTone = 3000;

static void LoadCommand(Program& program, const char* path) {
    // No burst may start a second execution while this one loads and plays.
    SuspendReception(program.serial);
    const bool sound = program.config.EnableActionSound;
    if (sound) Tone(kLoadTone);
    if (!ReadCommandFile(program, path)) ResumeReception(program.serial);
    if (sound) NoTone();
}

static void ExecuteWork(Program& program) {
    // The text stays as it is until code forming runs again, and that cannot
    // happen before this work ends: reception is suspended or the capture
    // handler is busy.
    const char* code = FormBurstCode(program);
    // A save waits for this code; it gives reception back itself.
    if (program.flags.LearningInProgress) return;
    char* path = program.commandWork.commandPath;
    const bool found = code[0] != 0 && FindCommandFile(program, code, path) == IndexLookup::Found;
    // DOS may take interrupts during the lookup, and one of them may have
    // removed the copy: nothing is loaded and no reception is resumed then.
    if (program.flags.Removed) return;
    if (found) {
        LoadCommand(program, path);
    } else {
        ResumeReception(program.serial);
    }
}

void ExecuteReceivedCode(Program& program) {
    ProgramDosContext asProgram(program.dos);
    ExecuteWork(program);
}
