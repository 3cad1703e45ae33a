/*
 * Builds and searches zero-terminated texts in buffers of fixed size. The append functions all end
 * in AppendText, which finds the end of the text and lets CopyTextN write the rest, so the bound
 * is kept in one place. The destination must already hold a terminated text before anything is
 * appended.
 */
#include "platform/text.h"
#include "platform/transient.h"

uint16_t TextLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

bool TextEquals(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void CopyTextN(char* destination, uint16_t capacity, const char* source, uint16_t length) {
    if (capacity == 0) return;
    uint16_t i = 0;
    // One place is kept for the zero: capacity 4 cuts "HELLO" to "HEL".
    while (i < length && i + 1 < capacity && source[i] != 0) {
        destination[i] = source[i];
        ++i;
    }
    destination[i] = 0;
}

void CopyText(char* destination, uint16_t capacity, const char* source) {
    CopyTextN(destination, capacity, source, 0xFFFF);
}

void AppendText(char* destination, uint16_t capacity, const char* source) {
    uint16_t length = TextLength(destination);
    // Without this, the subtraction below could wrap to a huge capacity.
    if (length >= capacity) return;
    CopyText(destination + length, static_cast<uint16_t>(capacity - length), source);
}

void AppendChar(char* destination, uint16_t capacity, char character) {
    char text[2] = {character, 0};
    AppendText(destination, capacity, text);
}

// The digits are made from the lowest up, at the end of a buffer of their
// own, so they come out in reading order.
void AppendUnsigned(char* destination, uint16_t capacity, uint32_t value) {
    // Ten digits for 4294967295 and the zero.
    char digits[11];
    char* first = digits + sizeof digits - 1;
    *first = 0;
    // The body runs at least once, so 0 gives "0".
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    AppendText(destination, capacity, first);
}

TRANSIENT_CODE void AppendDecimal(char* destination, uint16_t capacity, int32_t value) {
    if (value < 0) {
        AppendChar(destination, capacity, '-');
        // Negating as unsigned also works for -2147483648, which has no positive int32_t.
        AppendUnsigned(destination, capacity, 0u - static_cast<uint32_t>(value));
    } else {
        AppendUnsigned(destination, capacity, static_cast<uint32_t>(value));
    }
}

int16_t FindChar(const char* text, char character) {
    for (int16_t i = 0; text[i] != 0; ++i)
        if (text[i] == character) return i;
    return -1;
}

TRANSIENT_CODE int16_t FindText(const char* text, const char* part) {
    for (int16_t i = 0; text[i] != 0; ++i) {
        uint16_t j = 0;
        while (part[j] != 0 && text[i + j] == part[j]) ++j;
        // The inner loop stops at the end of `text`, since its zero differs from any remaining
        // character of `part`.
        if (part[j] == 0) return i;
    }
    // Reached with an empty `part` only when `text` is empty too.
    return part[0] == 0 ? 0 : -1;
}

TRANSIENT_CODE char UpperCase(char character) {
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 32) : character;
}
