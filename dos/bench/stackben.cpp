// STACKBEN.EXE: the deepest stack use of each hook, found by painting the
// program's stack. Starts like KOVRIN.EXE -d (key names, settings, the whole
// installation), paints everything below the main level, then for about five
// seconds lets the hooks run and hands them the deferred work they serve:
// executions and saves for the timer, the same for the DOS-idle hook raised
// by software (DOSBox never raises it), keyboard interrupts raised by
// software, and keys read at the main level. Then it removes itself as a
// new start would remove a resident copy, through the handshake word, and
// prints, per region, how many bytes were ever written. A capture shows up
// only when a burst arrived on the serial port. The private stacks are
// painted too: the capture's check, which runs on every serial interrupt,
// the keyboard hook's removal test, whose deepest path is the removal, and
// RtcHook's, reported only with the RTC source, the one that installs it.
// After the removal its block is given back but unchanged: nothing
// allocates memory before it ends.
#include "config/settings.h"
#include "ir/serial_port.h"
#include "platform/bda.h"
#include "platform/bios.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_context.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "platform/vectors.h"
#include "resident/flags.h"
#include "resident/removal.h"
#include "startup/installation.h"
#include "startup/program.h"

extern "C" uint8_t kovrin_processor_class;
extern "C" uint8_t __stack_bottom[];

Program program;

namespace {

constexpr uint8_t kPaint = 0x5A;
// The keys of a save's recorded action: a, b and c.
constexpr KeyCode kLearnedKeys[] = {0x1E61, 0x3062, 0x2E63};

struct Region {
    const char* name;
    uint16_t top;  // grows down from here
    uint16_t size;
};

char report[400];

uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint8_t* Bottom(const Region& region) {
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(region.top - region.size));
}

// A stack array of its own, which grows down from its end.
template <uint16_t N>
Region PrivateStack(const char* name, uint8_t (&stack)[N]) {
    return Region{name, Offset(stack + N), N};
}

void Paint(const Region& region) {
    uint8_t* bottom = Bottom(region);
    for (uint16_t i = 0; i < region.size; ++i) bottom[i] = kPaint;
}

// Bytes of the region written at least once: from the lowest changed byte
// to the top.
uint16_t Used(const Region& region) {
    const uint8_t* bottom = Bottom(region);
    for (uint16_t i = 0; i < region.size; ++i)
        if (bottom[i] != kPaint) return static_cast<uint16_t>(region.size - i);
    return 0;
}

// A save is asked for as the stop-learning key leaves it: learning in
// progress and keys recorded, so that the save takes the next press and
// stores the keys under it, its deepest path.
void Request(volatile uint8_t& flag) {
    DisableInterrupts();
    if (&flag == &program.flags.ExecuteRequest) SuspendReception(program.serial);
    if (&flag == &program.flags.SaveRequest) {
        program.flags.LearningInProgress = 1;
        Action& action = program.action;
        action.LearnedCount = sizeof kLearnedKeys / sizeof kLearnedKeys[0];
        for (uint16_t i = 0; i < action.LearnedCount; ++i) {
            action.ActionKeys[i] = kLearnedKeys[i];
            action.ActionDelays[i] = 1;
        }
    }
    flag = 1;
    EnableInterrupts();
}

void WaitTicks(uint8_t ticks) {
    uint32_t start = TickCount();
    while (TickCount() - start < ticks) WaitForInterrupt();
}

void StartLikeTheProgram() {
    program.ProcessorClass = kovrin_processor_class;
    InitConsole(program.console);
    program.dos.ProgramPsp = GetPsp();
    TakeDosAddresses(program.dos);
    program.dos.ProgramDta = FarPtr{program.dos.ProgramPsp, kPspCommandTail};
    GetArgument(program.dos.ProgramPsp, 0, program.ExePath, sizeof program.ExePath);
    CopyText(program.ExeDir, sizeof program.ExeDir, "");
    program.firstArgument[0] = 0;
    LoadKeyNames(program);
    LoadSettings(program);
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    StartLikeTheProgram();
    InstallProgram(program);  // returns with interrupts disabled: no hook has run yet

    // Everything below the main level, up to a little below this frame.
    const uint16_t paintTop = static_cast<uint16_t>(CurrentStack().offset - 64);
    Paint(Region{"", paintTop, static_cast<uint16_t>(paintTop - Offset(__stack_bottom))});
    const Region checkStack = PrivateStack("capture check", program.capture.checkStack);
    const Region removalStack = PrivateStack("removal check", program.removal.checkStack);
    const Region rtcStack = PrivateStack("RTC", program.timing.rtcStack);
    Paint(checkStack);
    Paint(removalStack);
    Paint(rtcStack);
    const uint16_t top = program.HandlerStackTop.offset;
    EnableInterrupts();

    for (uint8_t round = 0; round < 10; ++round) {
        Request(round % 2 == 0 ? program.flags.ExecuteRequest : program.flags.SaveRequest);
        WaitTicks(3);
        Request(round % 2 == 0 ? program.flags.SaveRequest : program.flags.ExecuteRequest);
        RaiseInterrupt(0x28);
        RaiseInterrupt(0x09);
        WaitTicks(3);
        if (round % 3 == 0) ReadKey(program.console);
    }
    const uint16_t resetFlag = ResetFlagWord();
    SetResetFlagWord(kRemovalRequest);
    RaiseInterrupt(0x09);
    const bool removed = ResetFlagWord() == kRemovalDone;
    SetResetFlagWord(resetFlag);

    const Region regions[] = {
        {"main level", top, kMainLevelSize},
        {"capture", static_cast<uint16_t>(top - kCaptureRegionDistance), kRegionSize},
        {"keyboard", static_cast<uint16_t>(top - kKeyboardRegionDistance), kRegionSize},
        {"DOS idle", static_cast<uint16_t>(top - kIdleRegionDistance), kRegionSize},
        {"timer", static_cast<uint16_t>(top - kTimerRegionDistance),
         static_cast<uint16_t>(top - kTimerRegionDistance - Offset(__stack_bottom))},
        checkStack,
        removalStack,
        rtcStack,  // last: RtcHook runs only with the RTC source
    };
    const uint8_t count = sizeof regions / sizeof regions[0];
    const uint8_t shown = program.config.TimingSource == kTimingRtc ? count : count - 1;
    report[0] = 0;
    for (uint8_t i = 0; i < shown; ++i) {
        const Region& region = regions[i];
        AppendText(report, sizeof report, "stack ");
        AppendText(report, sizeof report, region.name);
        AppendText(report, sizeof report, ": ");
        AppendUnsigned(report, sizeof report, Used(region));
        AppendText(report, sizeof report, " of ");
        AppendUnsigned(report, sizeof report, region.size);
        AppendText(report, sizeof report, " bytes\r\n");
    }
    WriteText(program.console, report);
    FileHandle file;
    if (DosCreate("STACKBEN.TXT", file) == kDosOk) {
        uint16_t done;
        DosWrite(file, report, TextLength(report), done);
        DosClose(file);
    }
    EndProgram(program.console, removed ? 0 : 1);
}
