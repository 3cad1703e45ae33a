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
    Console console;
    uint8_t ProcessorClass;
    DosContext dos;  // ProgramPsp, ProgramDta, the InDOS address
    uint32_t randomSeed;
    char ExePath[kPathMax + 1];
    char ExeDir[kExeDirMax + 1];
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
    DecoderState decoder;         // LastIrCode, LongFrame, RepeatArmed
    CodeFormingWork codeForming;  // IntervalList and the threshold search's arrays
    ServiceLog serviceLog;
    Scheduler scheduler;  // the timer, keyboard and idle hooks, saved vectors
    KeyboardState keyboard;  // the learning hot keys' and the recording's state
    Action action;               // the keys of a learned or loaded action
    uint16_t IndexAppendCount;   // index lines appended since the start
    CommandWork commandWork;     // buffers of the command files and the index
    Removal removal;             // the removal test's stack
    // The last field a resident copy keeps, and of it only the part of the
    // pool that the key file filled (dos/entry.cpp).
    KeyNameTable keyNames;
    // What only the start uses. These fields stay last: the DOS build gives
    // them back with the rest of the start-up when the program goes resident
    // (dos/entry.cpp), so a field a resident copy uses goes above them.
    char firstArgument[128];
    IndexRebuildWork rebuildWork;
    ConfigWork configWork;
    Residency residency;  // the vectors at start
};

// The program's entry: runs one start from the first step to its end.
[[noreturn]] void RunProgram(Program& program);
