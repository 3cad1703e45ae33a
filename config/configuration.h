// The "-c" dialogue: asks for the settings at the console and replaces the
// settings file with what was answered.
#pragma once
#include "config/key_names.h"
#include "config/settings.h"
#include "platform/console.h"

// One keystroke as the enhanced keyboard service reports it; every key
// waiting after it is thrown away.
KeyCode ReadConfigKey(Console& console);

// The answers to the line questions; each leaves the value unchanged when the
// answer is empty or invalid. `scratch` has kTextLineMax + 2 bytes.
void ApplyNumberAnswer(const char* answer, int16_t& value);
void ApplyAddressAnswer(const char* answer, uint16_t& value, char* scratch);  // hex digits only
void ApplySwitchAnswer(const char* answer, bool& value);

struct Program;
void RunConfiguration(Program& program);
