// The settings record, the settings file beside the executable, and the
// extra command-line arguments (a fixed key delay, a command-file directory).
#pragma once
#include "config/file_names.h"
#include "config/key_names.h"
#include "config/text_file.h"
#include "platform/types.h"

constexpr uint8_t kPinCts = 0, kPinDsr = 1, kPinDcd = 2;
constexpr uint8_t kTimingAuto = 0, kTimingTime = 1, kTimingRtc = 2, kTimingPentium = 3;
constexpr uint8_t kFormerStandard = 0, kFormerRobust = 1;

extern const char* const InputSignalNames[3];  // "CTS", "DSR", "DCD"
extern const char* const TimingSourceNames[4];  // "Auto", "Time", "RTC", "Pentium"
extern const char* const CodeFormerNames[2];    // "Standard", "Robust"

struct Config {
    int16_t COMNumber;
    uint16_t COMADDR;
    int16_t COMIRQ;
    uint8_t COMInputSignal;
    KeyCode StartLearningKey;
    KeyCode StopLearningKey;
    uint8_t TimingSource;
    bool EnableActionSound;
    int16_t ServiceMode;
    // Which former turns bursts into codes; set only by editing the file.
    uint8_t CodeFormer;
};

void SetDefaultConfig(Config& config);

constexpr uint16_t kCommandDirMax = 100;
constexpr uint16_t kSettingsValueMax = 100;

// Scratch of the configuration unit: buffers too large for the stack.
struct ConfigWork {
    TextFile file;
    char line[kTextLineMax + 1];
    char answer[kTextLineMax + 1];
    char number[kTextLineMax + 2];  // an answer with "$" put in front
    char fileName[kFileNameMax + 1];
    char newName[kFileNameMax + 1];
    char oldName[kFileNameMax + 1];
    char argument[128];
    char path[kCommandDirMax + 1];
    char savedDirectory[68];
};

// The first three characters, upper-cased, against "CTS"/"DSR"/"DCD" and
// "AUT"/"TIM"/"RTC"/"PEN"; false (value unchanged) when none matches.
bool ParseInputSignal(const char* text, uint8_t& value);
bool ParseTimingSource(const char* text, uint8_t& value);
// "STA"/"ROB" the same way.
bool ParseCodeFormer(const char* text, uint8_t& value);

// Applies one line of the settings file (at most 255 characters, `length`
// of them, NULs counted). `value` is scratch of kSettingsValueMax + 1 bytes.
void ApplySettingsLine(Config& config, const KeyNameTable& keyNames, const char* line, uint16_t length, char* value);

// The nine lines of a settings file, each with CR LF, and a tenth,
// "CodeFormer=Robust", only with the robust former, so that a file without
// the key reads back byte for byte. `serviceMode` is what the ninth carries.
DosResult WriteSettingsLines(TextFile& file, const Config& config, const KeyNameTable& keyNames, int16_t serviceMode,
                             char* line);

// Names beside the settings file used while it is replaced: the new file is
// written completely under the first, the old one is moved to the second
// until the new one has its name.
void MakeSettingsFileNames(const char* exePath, char* settingsName, char* newName, char* oldName);

// Replaces the settings file (work.fileName) by a new one holding `config`,
// through work.newName and work.oldName (see MakeSettingsFileNames), so that
// no failure leaves it half written. Gives the first DOS error.
DosResult SaveSettingsFile(ConfigWork& work, const Config& config, const KeyNameTable& keyNames, int16_t serviceMode);

struct Program;
// Fills Config from the settings file (written with the defaults when
// missing, and then the end of the program unless the switch is "-c"), sets
// CommandDir and the delay override from the extra arguments.
void LoadSettings(Program& program);
