/*
 * Hooks the program into the machine and takes it out again. PrepareTiming settles the time
 * source; InstallProgram then reports it and, with interrupts disabled, sets HandlerStackTop
 * before the scheduler hooks, the real-time clock and the serial port go in. UndoInstallation
 * takes these out in the opposite order under its own interrupt guard. RunForeground wraps both
 * around a key loop and also leaves the undo with the console, so that Ctrl-Break takes the hooks
 * out too.
 */
#include "startup/installation.h"

#include "config/settings.h"
#include "config/value_text.h"
#include "ir/capture.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/console.h"
#include "platform/guards.h"
#include "platform/hooks.h"
#include "platform/pit8254.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "resident/keyboard_hook.h"
#include "resident/scheduler.h"
#include "startup/console_texts.h"
#include "startup/processor_check.h"
#include "startup/program.h"

static void ReportTiming(Program& program) {
    Console& console = program.console;
    RestoreNormalAttribute(console);
    if (program.timing.PentiumTiming) {
        WriteLine(console, "Using Pentium timing.");
    } else if (program.config.TimingSource == kTimingRtc) {
        WriteLine(console, "Using RTC timing.");
    } else if (program.config.TimingSource == kTimingTime) {
        WriteLine(console, "Using system timer timing.");
    }
}

void PrepareTiming(Program& program) {
    // CheckProcessor has to run first: without a usable counter it rewrites TimingSource from Auto
    // to Time or from Pentium to RTC, and both the report and InstallPitTiming go by the rewritten
    // value.
    program.timing.PentiumTiming = CheckProcessor(program);
    program.timing.CountsPerSecond = GetCountsPerSecond(program);
    PrepareCapture(program);
}

void InstallPitTiming(const Program& program) {
    if (!program.timing.PentiumTiming && program.config.TimingSource == kTimingTime)
        ProgramPitChannel(0, kPitRateGenerator, 0);
}

void RefuseSystemBoardPort(Program& program) {
    Config& config = program.config;
    ResolvePortBase(config);
    char* text = program.configWork.line;
    const uint16_t capacity = sizeof program.configWork.line;
    if (IsSystemBoardLine(config.COMIRQ)) {
        CopyText(text, capacity, "COMIRQ=");
        AppendDecimal(text, capacity, config.COMIRQ);
        AppendText(text, capacity, " is a system board interrupt line!");
    } else if (config.COMADDR < kLowestPortAddress) {
        char digits[9];
        HexText8(config.COMADDR, digits);
        CopyText(text, capacity, "COMADDR=$");
        // The buffer takes eight digits and a terminator; a port address fits in the last four, so
        // 00000060 is shown as $0060.
        AppendText(text, capacity, digits + 4);
        AppendText(text, capacity, " is a system board address!");
    } else {
        return;
    }
    RefuseStart(program.console, text);
}

void InstallProgram(Program& program) {
    PrepareTiming(program);
    ReportTiming(program);
    InstallPitTiming(program);
    program.dos.ProgramDta = GetDta();

    DisableInterrupts();
    // The regions hang below the top of the resident stack; taken before
    // any vector points at a hook, so that every description is complete
    // first.
    program.HandlerStackTop = ResidentStackTop();
    InstallSchedulerHooks(program, KeyboardHookParts{kKeyboardHookCheckEntry, kKeyboardHookWorkEntry});
    InstallReception(program);
}

void InstallReception(Program& program) {
    InstallRtcTiming(program);
    InstallSerialPort(program, CaptureHookAddress(program, HandOverBurst));
}

void RemoveReception(Program& program) {
    RemoveSerialPort(program);
    RemoveRtcTiming(program);
}

void UndoInstallation(Program& program) {
    InterruptsOff off;
    RemoveReception(program);
    RemoveSchedulerHooks(program);
}

// Ctrl-Break ends the program from inside ReadKey: no hook may be left
// pointing into it.
static void UndoOnBreak(void* context) {
    Program& program = *static_cast<Program*>(context);
    // Cleared before the undo, so that this cleanup cannot be entered a second time through the
    // console.
    program.console.breakCleanup = nullptr;
    UndoInstallation(program);
}

void RunForeground(Program& program) {
    Console& console = program.console;
    InstallProgram(program);
    console.breakCleanup = UndoOnBreak;
    console.breakContext = &program;
    EnableInterrupts();
    WriteLine(console, "Press big \"Q\" to quit");
    char character;
    do {
        character = ReadKey(console);
        // The echo comes before the test, so the closing Q is shown as well; a small q is only
        // echoed.
        WriteTextN(console, &character, 1);
    } while (character != 'Q');
    // From here the normal undo takes over; a cleanup left in place could take out the hooks
    // twice.
    console.breakCleanup = nullptr;
    UndoInstallation(program);
    Tone(3000);
    Delay(20);
    NoTone();
    EndProgram(console, 0);
}
