/*
 * Runs the setup dialogue on the DOS console. Each prompt shows the value now in the program's
 * settings, so settings and key names must be loaded beforehand. Line answers pass through one
 * shared buffer into converters that change a setting only when the text is valid; hot keys are
 * taken as single keystrokes. The settings are saved after the last question, once an early test
 * has shown the files can be written.
 */
#include "config/configuration.h"

#include "config/value_text.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/console_texts.h"
#include "startup/program.h"

// Scan code 1Ch in the high byte, carriage return 0Dh in the low one; AskKey compares both bytes.
constexpr KeyCode kEnterKey = 0x1C0D;

KeyCode ReadConfigKey(Console& console) {
    KeyCode key = 0;
    for (;;) {
        CheckBreak(console);
        // The peek leaves the key queued: a zero has to be read out or the next pass would meet it
        // again, and a real key is removed by the draining loop at the end.
        if (BiosPeekEnhancedKey(key)) {
            if (key != 0) break;
            BiosReadKey();  // the BIOS's Ctrl-Break marker, no key
            continue;
        }
        WaitForInterrupt();
    }
    while (KeyPressed(console)) ReadKey(console);
    return key;
}

void ApplyNumberAnswer(const char* answer, int16_t& value) { ConvertInteger16(answer, value); }

void ApplyAddressAnswer(const char* answer, uint16_t& value, char* scratch) {
    // The "$" makes the converter read hexadecimal, so "2f8" becomes "$2f8" and gives 760.
    scratch[0] = '$';
    CopyText(scratch + 1, kTextLineMax + 1, answer);
    int16_t number = 0;
    if (ConvertInteger16(scratch, number) == 0) value = static_cast<uint16_t>(number);
}

void ApplySwitchAnswer(const char* answer, bool& value) {
    int16_t number = 0;
    if (ConvertInteger16(answer, number) == 0) value = number != 0;
}

static void Ask(Program& program, const char* first, const char* shown, const char* second) {
    WriteText(program.console, first);
    WriteText(program.console, shown);
    WriteText(program.console, second);
}

// The returned text lies in the shared answer buffer and lasts only until the next question, so
// callers apply it at once.
static const char* AskLine(Program& program, const char* first, const char* shown, const char* second) {
    Ask(program, first, shown, second);
    ReadLine(program.console, program.configWork.answer);
    return program.configWork.answer;
}

static void AskKey(Program& program, const char* first, KeyCode& hotKey) {
    char text[kKeyTextMax + 1];
    // A key without a name shows as character code, TAB and scan code: 9000h gives 0 and 144.
    KeyCodeToText(program.keyNames, hotKey, text);
    Ask(program, first, text, "] (press key!): ");
    KeyCode key = ReadConfigKey(program.console);
    if (key != kEnterKey) {
        hotKey = key;
        KeyCodeToText(program.keyNames, hotKey, text);
        WriteText(program.console, text);
    }
    EndLine(program.console);
}

static void AskNumber(Program& program, const char* first, int16_t& value, const char* second) {
    // The longest value, -32768, takes six characters and an end mark.
    char text[8] = "";
    AppendDecimal(text, sizeof text, value);
    ApplyNumberAnswer(AskLine(program, first, text, second), value);
}

static void AskQuestions(Program& program) {
    Config& config = program.config;
    char text[9];
    AskNumber(program, "COM Number [now:", config.COMNumber, "] (1,2,3,4): ");
    // Eight hex digits are made and the last four shown: 2F8h is 000002F8, shown as 02F8.
    HexText8(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(config.COMADDR))), text);
    ApplyAddressAnswer(AskLine(program, "COM Address [now:", text + 4, "] (e.g. 2f8): "), config.COMADDR,
                       program.configWork.number);
    AskNumber(program, "COM IRQ [now:", config.COMIRQ, "] (4,3): ");
    // The remainder keeps the index within the three names. The answer matches by its first three
    // characters in any case, so "dsr" stores 1.
    ParseInputSignal(AskLine(program, "COM Input Pin [now:", InputSignalNames[config.COMInputSignal % 3],
                             "] (CTS,DSR,DCD): "),
                     config.COMInputSignal);
    AskKey(program, "Key for start learning [now:", config.StartLearningKey);
    AskKey(program, "Key for stop learning [now:", config.StopLearningKey);
    ParseTimingSource(AskLine(program, "Timing source [now:", TimingSourceNames[config.TimingSource % 4],
                              "] (Auto,Time,RTC,Pentium): "),
                      config.TimingSource);
    ApplySwitchAnswer(AskLine(program, "EnableActionSound [now:", config.EnableActionSound ? "1" : "0", "] (0,1): "),
                      config.EnableActionSound);
}

// Before any question: the settings file must be writable (opened for
// writing without truncation when it exists) and a new file must be
// creatable beside it, for the replacement at the end. Neither test changes
// the settings file, so a run broken off during the questions (Ctrl-Break
// ends the program with 255) leaves it as it was.
static bool SettingsWritable(ConfigWork& work) {
    FileHandle handle = 0;
    DosResult result = DosOpen(work.fileName, OpenMode::Write, handle);
    // A missing settings file is acceptable, since saving creates it; any other error ends the
    // test.
    if (result == kDosOk) {
        DosClose(handle);
    } else if (result != kDosFileNotFound) {
        return false;
    }
    DosDelete(work.newName);
    if (DosCreate(work.newName, handle) != kDosOk) return false;
    DosClose(handle);
    DosDelete(work.newName);
    return true;
}

void RunConfiguration(Program& program) {
    ConfigWork& work = program.configWork;
    Console& console = program.console;
    SetTextColor(console, kColorMagenta);
    WriteLine(console, "Configuration (Enter = no change):");
    SetTextColor(console, kColorLightGrey);
    // Both the write test and the save take their paths from these buffers, so the names come
    // first.
    MakeSettingsFileNames(program.ExePath, work.fileName, work.newName, work.oldName);
    if (!SettingsWritable(work)) {
        CopyText(work.line, sizeof work.line, "Unable to write to Ini file \"");
        AppendText(work.line, sizeof work.line, work.fileName);
        AppendText(work.line, sizeof work.line, "\".");
        WriteLine(console, work.line);
        RestoreNormalAttribute(console);
        EndProgram(console, 0);
    }
    // The answers go straight into program.config; CodeFormer is not asked about and keeps its
    // loaded value.
    AskQuestions(program);
    // The service mode is switched on by editing the file only.
    DosResult result = SaveSettingsFile(work, program.config, program.keyNames, 0);
    if (result != kDosOk) RuntimeError(console, result, "RunConfiguration");
    SetTextColor(console, kColorWhite);
    DrawRuleLine(console);
    RestoreNormalAttribute(console);
}
