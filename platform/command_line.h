// The command line of a program: the tail at PSP:80h split on blanks and
// tabs, and argument 0 (the program's full path) from the environment.
#pragma once
#include "platform/types.h"

constexpr uint8_t kArgumentMax = 127;

// Number of arguments after the program name.
uint8_t ArgumentCount(uint16_t psp);
// Argument `index` (0 = the program's path), cut to `capacity - 1`
// characters and zero-terminated. An index beyond the count gives "".
void GetArgument(uint16_t psp, uint8_t index, char* text, uint16_t capacity);
