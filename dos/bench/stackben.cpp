// STACKBEN.EXE: the deepest stack use of each hook, found by painting the
// program's stacks. Starts like KOVRIN.EXE -d (key names, settings, the
// whole installation), paints the resident stack and the start-up's below
// the main level, then for about five seconds lets the hooks run and hands
// them the deferred work they serve: executions and saves for the timer, the
// same for the DOS-idle hook raised by software (DOSBox never raises it),
// keyboard interrupts raised by software, among them the stop-learning key
// with DOS free, whose save runs on the keyboard hook's region, and keys
// read at the main level. Then it removes itself as a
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
#include "resident/keyboard_hook.h"
#include "resident/removal.h"
#include "startup/installation.h"
#include "startup/program.h"
#include "startup/program_start.h"

extern "C" uint8_t __stack_bottom[], __stack_top[];
// The start-up's stack, from the end of the transient BSS up.
extern "C" uint8_t __transient_bss_end[], __startup_stack_top[];

Program program;

namespace {

constexpr uint8_t kPaint = 0x5A;
// Saves run by the stop-learning key: the first replaces the button's
// command file, the second, with the index emptied before it, makes a new
// file and appends its index line.
constexpr uint8_t kKeyboardSaves = 2;
// The keys of a save's recorded action: a, b and c.
constexpr KeyCode kLearnedKeys[] = {0x1E61, 0x3062, 0x2E63};

struct Region {
    const char* name;
    uint16_t top;  // grows down from here
    uint16_t size;
};

char report[400];
uint8_t keyboardSaves;  // that ended learning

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

// Learning in progress with three keys recorded, as a learning's keys
// leave it just before the stop-learning key.
void RecordLearnedKeys() {
    program.flags.LearningInProgress = 1;
    Action& action = program.action;
    action.LearnedCount = sizeof kLearnedKeys / sizeof kLearnedKeys[0];
    for (uint16_t i = 0; i < action.LearnedCount; ++i) {
        action.ActionKeys[i] = kLearnedKeys[i];
        action.ActionDelays[i] = 1;
    }
}

// A save is asked for as the stop-learning key leaves it, so that the save
// takes the next press and stores the keys under it, its deepest path.
void Request(volatile uint8_t& flag) {
    DisableInterrupts();
    if (&flag == &program.flags.ExecuteRequest) SuspendReception(program.serial);
    if (&flag == &program.flags.SaveRequest) RecordLearnedKeys();
    flag = 1;
    EnableInterrupts();
}

// Stands in for the BIOS's keyboard handler while the stop-learning key is
// raised by software: stores the key in the BIOS buffer as a keystroke would.
Hook stopKeyHandler;
volatile uint8_t stopKeyBusy;
alignas(4) uint8_t stopKeyStack[64];

void StoreStopKey(Program& p) {
    const uint16_t tail = KeyboardTail();
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= KeyboardBufferEnd()) next = KeyboardBufferStart();
    if (next == KeyboardHead()) return;
    SetKeyboardWord(tail, p.config.StopLearningKey);
    SetKeyboardTail(next);
}

// The stop-learning key while the keys are recorded and DOS is free: the
// keyboard hook's work saves the command on its own region, taking the next
// press. The keyboard hook reads the key's scan code from the controller,
// so this counts only when the last byte there was a make code.
void StopLearningFromKeyboard() {
    DisableInterrupts();
    RecordLearnedKeys();
    program.flags.RecordingKeys = 1;
    Hook& keyboard = program.scheduler.KeyboardHook;
    const FarPtr bios = keyboard.previous;
    DescribeHook(stopKeyHandler, 0, &stopKeyBusy, nullptr, HookWork<Program, StoreStopKey>, &program,
                 StackTop(stopKeyStack, sizeof stopKeyStack), 0, FarPtr{0, 0});
    keyboard.previous = HookEntryAddress(stopKeyHandler);
    RaiseInterrupt(0x09);
    DisableInterrupts();
    keyboardSaves = static_cast<uint8_t>(keyboardSaves + (program.flags.LearningInProgress == 0));
    keyboard.previous = bios;
    program.flags.RecordingKeys = 0;
    EnableInterrupts();
}

const char kIndexHeader[] = "[Code]\t[File]\t;[Description]\r\n";

bool WriteFile(const char* name, const char* text) {
    FileHandle file;
    if (DosCreate(name, file) != kDosOk) return false;
    uint16_t done;
    const DosResult written = DosWrite(file, text, TextLength(text), done);
    DosClose(file);
    return written == kDosOk;
}

void WaitTicks(uint8_t ticks) {
    uint32_t start = TickCount();
    while (TickCount() - start < ticks) WaitForInterrupt();
}

void StartLikeTheProgram() {
    TakeProgramContext(program);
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

    // The resident stack, and the start-up's up to a little below this frame.
    const uint16_t paintTop = static_cast<uint16_t>(CurrentStack().offset - 64);
    Paint(Region{"", paintTop, static_cast<uint16_t>(paintTop - Offset(__transient_bss_end))});
    Paint(Region{"", Offset(__stack_top), static_cast<uint16_t>(Offset(__stack_top) - Offset(__stack_bottom))});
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
        if (round % 5 == 0) {
            if (round != 0) WriteFile("STACKBEN.LST", kIndexHeader);
            StopLearningFromKeyboard();
        }
        if (round % 3 == 0) ReadKey(program.console);
    }
    const uint16_t resetFlag = ResetFlagWord();
    SetResetFlagWord(kRemovalRequest);
    RaiseInterrupt(0x09);
    const bool removed = ResetFlagWord() == kRemovalDone;
    SetResetFlagWord(resetFlag);

    const Region regions[] = {
        {"start-up and main level", Offset(__startup_stack_top),
         static_cast<uint16_t>(Offset(__startup_stack_top) - Offset(__transient_bss_end))},
        {"capture", static_cast<uint16_t>(top - kCaptureRegionDistance), kCaptureRegionSize},
        {"keyboard", static_cast<uint16_t>(top - kKeyboardRegionDistance), kKeyboardRegionSize},
        {"DOS idle", static_cast<uint16_t>(top - kIdleRegionDistance), kIdleRegionSize},
        {"timer", static_cast<uint16_t>(top - kTimerRegionDistance), kTimerRegionSize},
        checkStack,
        removalStack,
        rtcStack,  // last: RtcHook runs only with the RTC source
    };
    const uint8_t count = sizeof regions / sizeof regions[0];
    const uint8_t shown = program.config.TimingSource == kTimingRtc ? count : count - 1;
    report[0] = 0;
    AppendText(report, sizeof report, "saves from the keyboard hook: ");
    AppendUnsigned(report, sizeof report, keyboardSaves);
    AppendText(report, sizeof report, " of ");
    AppendUnsigned(report, sizeof report, kKeyboardSaves);
    AppendText(report, sizeof report, "\r\n");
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
    WriteFile("STACKBEN.TXT", report);
    EndProgram(program.console, removed && keyboardSaves == kKeyboardSaves ? 0 : 1);
}
