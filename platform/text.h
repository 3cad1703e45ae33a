// Bounded, zero-terminated texts. `capacity` counts the terminating zero, so
// a text buffer of N characters has capacity N + 1; longer values are cut.
#pragma once
#include "platform/types.h"

uint16_t TextLength(const char* text);
bool TextEquals(const char* a, const char* b);
void CopyText(char* destination, uint16_t capacity, const char* source);
void CopyTextN(char* destination, uint16_t capacity, const char* source, uint16_t length);
void AppendText(char* destination, uint16_t capacity, const char* source);
void AppendChar(char* destination, uint16_t capacity, char character);
// Decimal without leading zeros, "-" in front of negative values.
void AppendDecimal(char* destination, uint16_t capacity, int32_t value);
void AppendUnsigned(char* destination, uint16_t capacity, uint32_t value);
// Position of the first `character` in `text`, or -1.
int16_t FindChar(const char* text, char character);
// Position of the first occurrence of `part` in `text`, or -1.
int16_t FindText(const char* text, const char* part);
char UpperCase(char character);
