#include "config/value_text.h"

char HexDigit(int32_t value) {
    if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
    if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
    return '.';
}

void HexText8(uint32_t value, char* text) {
    for (int i = 0; i < 8; ++i) text[i] = HexDigit(static_cast<int32_t>((value >> (28 - 4 * i)) & 0xF));
    text[8] = 0;
}
