// Small text routines shared by the settings, key-name, command-file and
// code-forming units.
#pragma once
#include "platform/types.h"

// 0..15 give "0".."9", "A".."F"; anything else gives ".".
char HexDigit(int32_t value);
// Exactly eight upper-case hexadecimal digits, most significant first,
// into `text` (capacity at least 9).
void HexText8(uint32_t value, char* text);
