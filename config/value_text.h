// Small text routines shared by the settings, key-name, command-file and
// code-forming units, and the one integer conversion every number in a file,
// an answer or an argument goes through.
#pragma once
#include "platform/types.h"

// 0..15 give "0".."9", "A".."F"; anything else gives ".".
char HexDigit(int32_t value);
// Exactly eight upper-case hexadecimal digits, most significant first,
// into `text` (capacity at least 9).
void HexText8(uint32_t value, char* text);

// Removes blanks and tabs at both ends, in place; inner ones stay.
void TrimBlanks(char* text);

// The integer conversion: leading blanks passed over, an optional sign, then
// decimal digits or "$" and hexadecimal digits in either case, and nothing
// after them. A magnitude outside the 32-bit signed range is invalid.
// Converts the first `length` characters of `text` (fewer when a zero ends
// it first). Gives 0 when the whole text is a number and sets `value` to the
// number; otherwise gives the position (from 1) of the first character that
// stops the conversion (the length + 1 when the text ends too early) and
// leaves `value` unchanged.
uint16_t ConvertIntegerN(const char* text, uint16_t length, int32_t& value);
uint16_t ConvertInteger(const char* text, int32_t& value);
// The same, keeping the number as its low 16 bits, as every setting does.
uint16_t ConvertInteger16(const char* text, int16_t& value);
uint16_t ConvertInteger16N(const char* text, uint16_t length, int16_t& value);

// A number at the start of a text that may go on with other text ("12ms"):
// of the first 50 characters, trimmed, the longest valid leading part. Sets
// `value` to its low 16 bits and gives true, or sets 0 and gives false.
bool ParseLeadingInt(const char* text, int16_t& value);
