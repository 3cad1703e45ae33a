/*
 * Turns numbers in text into integers, and formats values as hexadecimal. The conversions all end
 * in one bounded scan that reports where it stopped, and the 16-bit forms narrow its result. The
 * parser for a number followed by other text uses that stop position as the length of a second
 * try. Nothing here keeps state between calls.
 */
#include "config/value_text.h"
#include "platform/text.h"
#include "platform/transient.h"

char HexDigit(int32_t value) {
    // As unsigned, a negative value is far above 15, so one comparison covers both ends of the
    // range.
    if (static_cast<uint32_t>(value) > 15) return '.';
    return static_cast<char>(value < 10 ? '0' + value : 'A' - 10 + value);
}

void HexText8(uint32_t value, char* text) {
    for (int i = 0; i < 8; ++i) text[i] = HexDigit(static_cast<int32_t>((value >> (28 - 4 * i)) & 0xF));
    text[8] = 0;
}

static bool IsBlankOrTab(char character) { return character == ' ' || character == '\t'; }

void TrimBlanks(char* text) {
    const char* first = text;
    while (IsBlankOrTab(*first)) ++first;
    const char* end = first + TextLength(first);
    while (end > first && IsBlankOrTab(end[-1])) --end;
    // Copying forward within the same buffer works because the target never passes the source.
    char* to = text;
    while (first < end) *to++ = *first++;
    *to = 0;
}

static int8_t DigitValue(char character, bool hexadecimal) {
    if (character >= '0' && character <= '9') return static_cast<int8_t>(character - '0');
    if (!hexadecimal) return -1;
    if (character >= 'a' && character <= 'f') return static_cast<int8_t>(character - 'a' + 10);
    if (character >= 'A' && character <= 'F') return static_cast<int8_t>(character - 'A' + 10);
    return -1;
}

uint16_t ConvertIntegerN(const char* text, uint16_t length, int32_t& value) {
    uint16_t end = 0;
    while (end < length && text[end] != 0) ++end;
    // The character at i, 0 past the end.
    auto at = [&](uint16_t i) { return i < end ? text[i] : '\0'; };
    uint16_t i = 0;
    while (at(i) == ' ') ++i;
    const char sign = at(i);
    const bool negative = sign == '-';
    if (negative || sign == '+') ++i;
    // The sign comes before the "$": "-$10" gives -16, while "$-10" stops at position 2.
    const bool hexadecimal = at(i) == '$';
    if (hexadecimal) ++i;
    // -2147483648 is the one magnitude that fits only with a minus sign.
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    const uint32_t base = hexadecimal ? 16 : 10;
    const uint16_t first = i;
    uint32_t magnitude = 0;
    for (; i < end; ++i) {
        int8_t digit = DigitValue(text[i], hexadecimal);
        if (digit < 0) return static_cast<uint16_t>(i + 1);
        // Tested before multiplying, so the magnitude cannot wrap. After 214748364 a digit 7
        // passes, as (2147483647 - 7) / 10 is 214748364; an 8 gives 214748363 and is refused
        // unless the sign is minus.
        if (magnitude > (limit - static_cast<uint32_t>(digit)) / base) return static_cast<uint16_t>(i + 1);
        magnitude = magnitude * base + static_cast<uint32_t>(digit);
    }
    if (i == first) return static_cast<uint16_t>(end + 1);
    value = negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
    return 0;
}

uint16_t ConvertInteger(const char* text, int32_t& value) { return ConvertIntegerN(text, 0xFFFF, value); }

uint16_t ConvertInteger16N(const char* text, uint16_t length, int16_t& value) {
    int32_t wide = 0;
    uint16_t error = ConvertIntegerN(text, length, wide);
    // Larger numbers wrap without an error: 40000 is stored as -25536.
    if (error == 0) value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wide) & 0xFFFF));
    return error;
}

uint16_t ConvertInteger16(const char* text, int16_t& value) { return ConvertInteger16N(text, 0xFFFF, value); }

TRANSIENT_CODE bool ParseLeadingInt(const char* text, int16_t& value) {
    char copy[51];
    uint16_t length = 0;
    while (length < 50 && text[length] != 0) {
        copy[length] = text[length];
        ++length;
    }
    copy[length] = 0;
    TrimBlanks(copy);
    int16_t number = 0;
    uint16_t error = ConvertInteger16(copy, number);
    // "12ms" stops at position 3, so the retry converts 2 characters and gives 12. With no leading
    // digit, as in "ms", the retry fails too.
    if (error != 0) error = ConvertInteger16N(copy, static_cast<uint16_t>(error - 1), number);
    value = error == 0 ? number : 0;
    return error == 0;
}
