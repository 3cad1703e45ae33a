// The program's own files are named after the executable: its full path with
// the last three characters replaced ("ini", "key", "lst").
#pragma once
#include "platform/types.h"

constexpr uint16_t kFileNameMax = 100;

// `name` has capacity kFileNameMax + 1.
void MakeProgramFileName(const char* exePath, const char* extension, char* name);
