#include "startup/program_start.h"

#include "commands/command_index.h"
#include "config/configuration.h"
#include "config/key_names.h"
#include "config/settings.h"
#include "platform/command_line.h"
#include "platform/dos.h"
#include "platform/random.h"
#include "platform/text.h"
#include "startup/console_texts.h"
#include "startup/installation.h"
#include "startup/processor_check.h"
#include "startup/residency.h"
#include "startup/program.h"

static void SetExeDir(Program& program) {
    int16_t end = -1;
    for (int16_t i = 0; program.ExePath[i] != 0; ++i)
        if (program.ExePath[i] == '\\' || program.ExePath[i] == ':') end = i;
    CopyTextN(program.ExeDir, sizeof program.ExeDir, program.ExePath, static_cast<uint16_t>(end + 1));
}

void TakeProgramContext(Program& program) {
    program.ProcessorClass = FindProcessorClass();
    InitConsole(program.console);
    program.dos.ProgramPsp = GetPsp();
    TakeDosAddresses(program.dos);
    program.dos.ProgramDta = FarPtr{program.dos.ProgramPsp, kPspCommandTail};
}

void FindProgramFiles(Program& program) {
    GetArgument(program.dos.ProgramPsp, 0, program.ExePath, sizeof program.ExePath);
    SetExeDir(program);
    GetArgument(program.dos.ProgramPsp, 1, program.firstArgument, sizeof program.firstArgument);
}

static void StartUp(Program& program) {
    TakeVectorSnapshot(program);
    TakeProgramContext(program);
    SeedRandomFromTimeOfDay(program.randomSeed);
    ShowBanner(program.console);
    FindProgramFiles(program);
    LoadKeyNames(program);
    LoadSettings(program);
    UpdateIndex(program, "", "");
}

// Steps 9 to 14: what the first argument asks for before an installation.
// Returns the exit code when the start ends without installing, or 0 when
// it goes on with "-r" or "-d"; `installing` tells which.
static uint8_t Dispatch(Program& program, bool& installing) {
    const char* argument = program.firstArgument;
    if (TextEquals(argument, "-c")) RunConfiguration(program);
    if (TextEquals(argument, "-?")) ShowUsageHelp(program.console);
    if (TextEquals(argument, "")) ShowSwitchList(program.console);
    installing = TextEquals(argument, "-r") || TextEquals(argument, "-d");
    // Unusable port settings end the start before a resident copy is asked
    // to go.
    if (installing) RefuseSystemBoardPort(program);
    // A copy that stays resident is replaced: it removes itself first,
    // silently; one that cannot go is reported, and nothing is installed.
    if (TextEquals(argument, "-u") || installing) {
        if (RequestRemoval(program, !installing) == RemovalOutcome::Refused) {
            installing = false;
            return kExitRemovalRefused;
        }
    }
    return 0;
}

void RunProgram(Program& program) {
    StartUp(program);
    bool installing;
    const uint8_t exitCode = Dispatch(program, installing);
    if (installing) {
        if (TextEquals(program.firstArgument, "-d")) RunForeground(program);
        InstallProgram(program);
        GoResident(program);
    }
    WriteLine(program.console, " ");
    EndProgram(program.console, exitCode);
}
