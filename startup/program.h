// All state of one loaded copy of the program. The DOS build has exactly one;
// the simulated PC can hold a resident copy and a new start side by side.
#pragma once
#include "commands/action.h"
#include "commands/command_file.h"
#include "config/key_names.h"
#include "config/settings.h"
#include "ir/capture.h"
#include "ir/code_forming.h"
#include "ir/pulse_buffer.h"
#include "ir/serial_port.h"
#include "ir/service_log.h"
#include "ir/time_sources.h"
#include "platform/console.h"
#include "platform/dos_context.h"
#include "platform/far.h"
#include "resident/flags.h"
#include "resident/keyboard_hook.h"
#include "resident/removal.h"
#include "resident/scheduler.h"
#include "startup/residency.h"

constexpr uint16_t kPathMax = 100;
constexpr uint16_t kExeDirMax = 67;

struct Program {
    DosContext dos;  // ProgramPsp, ProgramDta, the InDOS address
    uint32_t randomSeed;
    char ExePath[kPathMax + 1];
    Config config;
    char CommandDir[kCommandDirMax + 1];  // ends in a backslash once set
    bool DelayOverride;
    int16_t DelayOverrideValue;  // timer ticks for every played key
    SchedulerFlags flags;
    // The top of the resident stack; every hook's region lies a fixed
    // distance below it (resident/flags.h).
    FarPtr HandlerStackTop;
    SerialPort serial;    // ReceptionEnabled, OldSerialVector
    TimeSources timing;   // PentiumTiming, CountsPerSecond, RtcTickCount
    CaptureState capture; // LastLevel, FirstEdgeTimeout, GapTimeout
    PulseBuffer pulses;   // the latest burst, LastEdgeIndex
    DecoderState decoder;  // LastIrCode, LongFrame, RepeatArmed
    // Code forming's work areas and the command store's buffers (lookup,
    // load, save, append) share one place: neither keeps anything in it from
    // one use to the next, and they are never in use at the same time.
    // - What outlives a forming lies elsewhere: the code it returns is
    //   LastIrCode (or a constant), the robust former's memory of the last
    //   frame is in the decoder state, and the service log, written only
    //   while forming, has buffers of its own; codeText is only PublishCode's
    //   scratch.
    // - Forming runs in the capture handler's hand-off with CaptureBusy set
    //   (while learning, or through ExecuteReceivedCode when DOS is free),
    //   or in ExecuteReceivedCode served by the timer or idle hook, with
    //   reception suspended since the burst was handed over. The store runs
    //   only after a forming has returned: in ExecuteReceivedCode after it,
    //   in the same context, and in the save once its wait has seen the code;
    //   the save suspends reception, interrupts off, before it looks up.
    // - No forming starts while the store works: a capture needs reception
    //   and CaptureBusy clear, and a served execution needs ExecuteRequest,
    //   which is cleared before it is served, set only by a capture (which
    //   then suspends reception) and never while learning (the start key
    //   clears it, and learning's bursts are formed at once).
    // - No store work starts while forming runs: with CaptureBusy set the
    //   timer, keyboard and idle hooks do none of their own work; a served
    //   execution's TimerBusy or IdleBusy keeps the keyboard hook out, and
    //   the other hook finds no request (a save's is never pending beside an
    //   execution's); a save whose wait a capture interrupts goes on only
    //   once that forming has returned.
    // - The removal uses neither, and the start's index rebuild runs before
    //   any hook is installed.
    union {
        CodeFormingWork codeForming;  // IntervalList and the threshold search's arrays
        CommandWork commandWork;      // buffers of the command files and the index
    };
    ServiceLog serviceLog;
    Scheduler scheduler;  // the timer, keyboard and idle hooks, saved vectors
    KeyboardState keyboard;  // the learning hot keys' and the recording's state
    Action action;               // the keys of a learned or loaded action
    uint16_t IndexAppendCount;   // index lines appended since the start
    Removal removal;             // the removal test's stack
    // The last field a resident copy keeps, and of it only the part of the
    // pool that the key file filled (dos/entry.cpp).
    KeyNameTable keyNames;
    // What only the start uses. These fields stay last: the DOS build gives
    // them back with the rest of the start-up when the program goes resident
    // (dos/entry.cpp), so a field a resident copy uses goes above them.
    char firstArgument[128];
    char ExeDir[kExeDirMax + 1];  // ends in a backslash
    Console console;  // the start's and the foreground run's reports and keys
    uint8_t ProcessorClass;
    TscCalibration calibration;
    IndexRebuildWork rebuildWork;
    ConfigWork configWork;
    Residency residency;  // the vectors at start
};

// The program's entry: runs one start from the first step to its end.
[[noreturn]] void RunProgram(Program& program);
