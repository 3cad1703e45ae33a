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
#include "startup/program.h"

// ExeDir is ExePath up to and including its last backslash or colon.
static void SetExeDir(Program& program) {
    int16_t end = -1;
    for (int16_t i = 0; program.ExePath[i] != 0; ++i)
        if (program.ExePath[i] == '\\' || program.ExePath[i] == ':') end = i;
    CopyTextN(program.ExeDir, sizeof program.ExeDir, program.ExePath, static_cast<uint16_t>(end + 1));
}

static void StartUp(Program& program) {
    program.ProcessorClass = FindProcessorClass();
    InitConsole(program.console);
    program.dos.ProgramPsp = GetPsp();
    DosBusy(program.dos);
    program.dos.ProgramDta = FarPtr{program.dos.ProgramPsp, kPspCommandTail};
    SeedRandomFromTimeOfDay(program.randomSeed);
    ShowBanner(program.console);
    GetArgument(program.dos.ProgramPsp, 0, program.ExePath, sizeof program.ExePath);
    SetExeDir(program);
    GetArgument(program.dos.ProgramPsp, 1, program.firstArgument, sizeof program.firstArgument);
    LoadKeyNames(program);
    LoadSettings(program);
    UpdateIndex(program, "", "");
}

static void Dispatch(Program& program) {
    const char* argument = program.firstArgument;
    if (TextEquals(argument, "-c")) RunConfiguration(program);
    if (TextEquals(argument, "-?")) ShowUsageHelp(program.console);
    if (TextEquals(argument, "")) ShowSwitchList(program.console);
    if (TextEquals(argument, "-d")) RunForeground(program);
}

void RunProgram(Program& program) {
    StartUp(program);
    Dispatch(program);
    WriteLine(program.console, " ");
    EndProgram(program.console, 0);
}
