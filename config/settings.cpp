#include "config/settings.h"

#include "config/value_text.h"
#include "platform/command_line.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "startup/program.h"

const char* const InputSignalNames[3] = {"CTS", "DSR", "DCD"};
const char* const TimingSourceNames[4] = {"Auto", "Time", "RTC", "Pentium"};
const char* const CodeFormerNames[2] = {"Standard", "Robust"};

void SetDefaultConfig(Config& config) {
    config.COMNumber = 1;
    config.COMADDR = 0x3F8;
    config.COMIRQ = 4;
    config.COMInputSignal = kPinDsr;
    config.StartLearningKey = 0x9000;  // Ctrl + keypad plus
    config.StopLearningKey = 0x8E00;   // Ctrl + keypad minus
    config.TimingSource = kTimingAuto;
    config.EnableActionSound = true;
    config.ServiceMode = 0;
    config.CodeFormer = kFormerStandard;
}

// Only the first three characters count, in any case.
static bool MatchPrefix3(const char* text, const char* const* names, uint8_t count, uint8_t& value) {
    if (text[0] == 0 || text[1] == 0 || text[2] == 0) return false;
    for (uint8_t i = 0; i < count; ++i) {
        const char* name = names[i];
        if (UpperCase(text[0]) == UpperCase(name[0]) && UpperCase(text[1]) == UpperCase(name[1]) &&
            UpperCase(text[2]) == UpperCase(name[2])) {
            value = i;
            return true;
        }
    }
    return false;
}

bool ParseInputSignal(const char* text, uint8_t& value) { return MatchPrefix3(text, InputSignalNames, 3, value); }
bool ParseTimingSource(const char* text, uint8_t& value) { return MatchPrefix3(text, TimingSourceNames, 4, value); }
bool ParseCodeFormer(const char* text, uint8_t& value) { return MatchPrefix3(text, CodeFormerNames, 2, value); }

static bool KeyIs(const char* line, uint16_t keyLength, const char* key) {
    return TextLength(key) == keyLength && FindText(line, key) == 0;
}

// The value after the "=", at most kSettingsValueMax characters. A NUL is a
// character of the value like any other: it stands as 01h, which no valid
// value holds either, so the value keeps its length and is invalid wherever
// the NUL falls among the characters that count.
static void CopyValue(char* value, const char* text, uint16_t length) {
    if (length > kSettingsValueMax) length = kSettingsValueMax;
    for (uint16_t i = 0; i < length; ++i) value[i] = text[i] != 0 ? text[i] : '\x01';
    value[length] = 0;
}

void ApplySettingsLine(Config& config, const KeyNameTable& keyNames, const char* line, uint16_t length, char* value) {
    // A NUL in the key makes it none of the nine, as the search for the "="
    // stopping there does.
    int16_t equals = FindChar(line, '=');
    if (equals < 0) return;
    uint16_t keyLength = static_cast<uint16_t>(equals);
    CopyValue(value, line + equals + 1, static_cast<uint16_t>(length - keyLength - 1));
    TrimBlanks(value);
    int16_t number = 0;
    bool isNumber = ConvertInteger16(value, number) == 0;
    if (KeyIs(line, keyLength, "COMNumber")) {
        if (isNumber) config.COMNumber = number;
    } else if (KeyIs(line, keyLength, "COMADDR")) {
        if (isNumber) config.COMADDR = static_cast<uint16_t>(number);
    } else if (KeyIs(line, keyLength, "COMIRQ")) {
        if (isNumber) config.COMIRQ = number;
    } else if (KeyIs(line, keyLength, "ServiceMode")) {
        if (isNumber) config.ServiceMode = number;
    } else if (KeyIs(line, keyLength, "EnableActionSound")) {
        if (isNumber) config.EnableActionSound = number != 0;
    } else if (KeyIs(line, keyLength, "COMInputSignal")) {
        ParseInputSignal(value, config.COMInputSignal);
    } else if (KeyIs(line, keyLength, "TimingSource")) {
        ParseTimingSource(value, config.TimingSource);
    } else if (KeyIs(line, keyLength, "CodeFormer")) {
        ParseCodeFormer(value, config.CodeFormer);
    } else {
        KeyCode* hotKey = nullptr;
        if (KeyIs(line, keyLength, "StartLearningKey")) hotKey = &config.StartLearningKey;
        if (KeyIs(line, keyLength, "StopLearningKey")) hotKey = &config.StopLearningKey;
        if (hotKey == nullptr) return;
        value[kKeyTextMax] = 0;  // the first 15 characters are the key text
        KeyCode key = KeyTextToCode(keyNames, value);
        if (key != 0) *hotKey = key;
    }
}

static DosResult WriteSetting(TextFile& file, char* line, const char* key, const char* value) {
    CopyText(line, kTextLineMax + 1, key);
    AppendText(line, kTextLineMax + 1, value);
    return WriteTextLine(file, line);
}

static DosResult WriteNumberSetting(TextFile& file, char* line, const char* key, int32_t value) {
    CopyText(line, kTextLineMax + 1, key);
    AppendDecimal(line, kTextLineMax + 1, value);
    return WriteTextLine(file, line);
}

DosResult WriteSettingsLines(TextFile& file, const Config& config, const KeyNameTable& keyNames, int16_t serviceMode,
                             char* line) {
    char text[kKeyTextMax + 1];
    DosResult result = WriteNumberSetting(file, line, "COMNumber=", config.COMNumber);
    if (result == kDosOk) {
        // The port address as four digits: the last four of the eight of
        // the address widened with its sign.
        HexText8(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(config.COMADDR))), text);
        result = WriteSetting(file, line, "COMADDR=$", text + 4);
    }
    if (result == kDosOk) result = WriteNumberSetting(file, line, "COMIRQ=", config.COMIRQ);
    if (result == kDosOk)
        result = WriteSetting(file, line, "COMInputSignal=", InputSignalNames[config.COMInputSignal < 3 ? config.COMInputSignal : kPinDsr]);
    if (result == kDosOk) {
        KeyCodeToText(keyNames, config.StartLearningKey, text);
        result = WriteSetting(file, line, "StartLearningKey=", text);
    }
    if (result == kDosOk) {
        KeyCodeToText(keyNames, config.StopLearningKey, text);
        result = WriteSetting(file, line, "StopLearningKey=", text);
    }
    if (result == kDosOk)
        result = WriteSetting(file, line, "TimingSource=", TimingSourceNames[config.TimingSource < 4 ? config.TimingSource : kTimingAuto]);
    if (result == kDosOk) result = WriteSetting(file, line, "EnableActionSound=", config.EnableActionSound ? "1" : "0");
    if (result == kDosOk) result = WriteNumberSetting(file, line, "ServiceMode=", serviceMode);
    if (result == kDosOk && config.CodeFormer == kFormerRobust)
        result = WriteSetting(file, line, "CodeFormer=", CodeFormerNames[kFormerRobust]);
    return result;
}

void MakeSettingsFileNames(const char* exePath, char* settingsName, char* newName, char* oldName) {
    MakeProgramFileName(exePath, "ini", settingsName);
    MakeProgramFileName(exePath, "$$$", newName);
    MakeProgramFileName(exePath, "in$", oldName);
}

// The settings file is replaced, never rewritten in place, so that a run
// broken off at any point leaves a complete file under the settings name or
// under the old name, which LoadSettings takes back:
//   1. the new settings are written completely under the new name;
//   2. the settings file, if there is one, is renamed to the old name (DOS
//      cannot rename onto an existing file, so a stale old file is deleted
//      first);
//   3. the new file is renamed to the settings name; should that fail, the
//      old file is renamed back;
//   4. the old file is deleted.
// A failure in 1 or 2 leaves the settings file as it was; between 2 and 3
// the settings name is missing but the old file is complete; after 3 the new
// settings are in place. A failure to delete the old file in 4 is not
// reported: the new settings are saved, and the next save deletes it.
// DOS renames directories as well as files: only a file that opens for
// reading is moved, so a directory of the settings name is never renamed.
static bool IsFile(const char* path) {
    FileHandle handle = 0;
    if (DosOpen(path, OpenMode::Read, handle) != kDosOk) return false;
    DosClose(handle);
    return true;
}

DosResult SaveSettingsFile(ConfigWork& work, const Config& config, const KeyNameTable& keyNames, int16_t serviceMode) {
    DosDelete(work.newName);
    DosResult result = CreateTextFile(work.file, work.newName);
    if (result != kDosOk) return result;
    result = WriteSettingsLines(work.file, config, keyNames, serviceMode, work.line);
    DosResult closed = CloseTextFile(work.file);
    if (result == kDosOk) result = closed;
    if (result != kDosOk) {
        AbandonTextFile(work.file);
        DosDelete(work.newName);
        return result;
    }
    DosDelete(work.oldName);
    result = IsFile(work.fileName) ? DosRename(work.fileName, work.oldName) : kDosFileNotFound;
    bool hadOld = result == kDosOk;
    if (result != kDosOk && result != kDosFileNotFound) {
        DosDelete(work.newName);
        return result;
    }
    result = DosRename(work.newName, work.fileName);
    if (result != kDosOk) {
        if (hadOld) DosRename(work.oldName, work.fileName);
        DosDelete(work.newName);
        return result;
    }
    if (hadOld) DosDelete(work.oldName);
    return kDosOk;
}

static void ChangeDirectory(const char* path, DosResult& result) {
    if (path[0] != 0 && path[1] == ':') DosSelectDrive(static_cast<uint8_t>(UpperCase(path[0]) - 'A'));
    result = DosChangeDirectory(path);
}

// A directory part (through the last backslash or colon, at most 67
// characters), a name of at most 8 and an extension of at most 4 with its
// dot, joined again.
static void CutToShortName(const char* argument, char* result, uint16_t capacity) {
    uint16_t nameStart = 0;
    for (uint16_t i = 0; argument[i] != 0; ++i)
        if (argument[i] == '\\' || argument[i] == ':') nameStart = static_cast<uint16_t>(i + 1);
    CopyTextN(result, capacity, argument, nameStart < 67 ? nameStart : 67);
    const char* name = argument + nameStart;
    int16_t dot = FindChar(name, '.');
    uint16_t nameLength = dot < 0 ? TextLength(name) : static_cast<uint16_t>(dot);
    uint16_t length = TextLength(result);
    CopyTextN(result + length, static_cast<uint16_t>(capacity - length), name, nameLength < 8 ? nameLength : 8);
    if (dot >= 0) {
        length = TextLength(result);
        CopyTextN(result + length, static_cast<uint16_t>(capacity - length), name + dot, 4);
    }
}

static void UseCommandDirectory(Program& program, const char* name) {
    ConfigWork& work = program.configWork;
    work.savedDirectory[0] = static_cast<char>('A' + DosCurrentDrive());
    work.savedDirectory[1] = ':';
    work.savedDirectory[2] = '\\';
    DosResult result = DosCurrentDirectory(0, work.savedDirectory + 3);
    if (result != kDosOk) RuntimeError(program.console, result, "LoadSettings");
    CopyText(work.path, sizeof work.path, program.ExeDir);
    AppendText(work.path, sizeof work.path, name);
    ChangeDirectory(work.path, result);
    if (result != kDosOk) result = DosMakeDirectory(work.path);
    if (result == kDosOk) {
        CopyText(program.CommandDir, sizeof program.CommandDir, work.path);
        AppendChar(program.CommandDir, sizeof program.CommandDir, '\\');
    }
    ChangeDirectory(work.savedDirectory, result);
    if (result != kDosOk) RuntimeError(program.console, result, "LoadSettings");
}

static void TakeExtraArguments(Program& program) {
    ConfigWork& work = program.configWork;
    uint16_t psp = program.dos.ProgramPsp;
    uint8_t count = ArgumentCount(psp);
    // A single argument is looked at; of several, the first is the switch.
    for (uint8_t i = count == 1 ? 1 : 2; i <= count && i != 0; ++i) {
        GetArgument(psp, i, work.argument, sizeof work.argument);
        if (work.argument[0] == '-') continue;
        for (char* c = work.argument; *c != 0; ++c) *c = UpperCase(*c);
        if (FindText(work.argument, "DELAY=") >= 0) {
            program.DelayOverride = ParseLeadingInt(work.argument + 6, program.DelayOverrideValue);
            continue;
        }
        TrimBlanks(work.argument);
        CutToShortName(work.argument, work.line, sizeof work.line);
        if (work.line[0] == 0) continue;
        UseCommandDirectory(program, work.line);
    }
}

static void ReadSettingsFile(Program& program) {
    ConfigWork& work = program.configWork;
    DosResult result = kDosOk;
    for (;;) {
        bool remains = false;
        result = TextRemains(work.file, remains);
        if (result != kDosOk || !remains) break;
        bool gotLine = false;
        result = ReadTextLine(work.file, work.line, sizeof work.line, gotLine);
        if (result != kDosOk) break;
        ApplySettingsLine(program.config, program.keyNames, work.line, work.file.lineLength, work.answer);
    }
    DosResult closed = CloseTextFile(work.file);
    if (result == kDosOk) result = closed;
    if (result != kDosOk) {
        AbandonTextFile(work.file);
        RuntimeError(program.console, result, "LoadSettings");
    }
}

static void WriteDefaultSettings(Program& program) {
    ConfigWork& work = program.configWork;
    CopyText(work.line, sizeof work.line, "Ini file \"");
    AppendText(work.line, sizeof work.line, work.fileName);
    AppendText(work.line, sizeof work.line, "\" not found.");
    WriteLine(program.console, work.line);
    WriteLine(program.console, "Configuring to default values!");
    DosResult result = SaveSettingsFile(work, program.config, program.keyNames, program.config.ServiceMode);
    if (result != kDosOk) RuntimeError(program.console, result, "LoadSettings");
}

void LoadSettings(Program& program) {
    ConfigWork& work = program.configWork;
    SetDefaultConfig(program.config);
    program.CommandDir[0] = 0;
    program.DelayOverride = false;
    program.DelayOverrideValue = 0;
    MakeSettingsFileNames(program.ExePath, work.fileName, work.newName, work.oldName);
    bool present = OpenTextFile(work.file, work.fileName) == kDosOk;
    // A replacement broken off after the settings file was moved aside:
    // the old settings are complete, so they are taken back.
    if (!present && IsFile(work.oldName) && DosRename(work.oldName, work.fileName) == kDosOk)
        present = OpenTextFile(work.file, work.fileName) == kDosOk;
    if (!present) {
        WriteDefaultSettings(program);
        if (TextEquals(program.firstArgument, "-c")) return;
        EndProgram(program.console, 0);
    }
    ReadSettingsFile(program);
    CopyText(program.CommandDir, sizeof program.CommandDir, program.ExeDir);
    TakeExtraArguments(program);
}
