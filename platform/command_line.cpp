/*
 * Reads the arguments from the command tail in the PSP, and the program's own path (index 0) from
 * the environment block. Nothing is kept between calls: FindInTail scans the tail from its start
 * each time, and ArgumentCount asks it for 1, 2 and so on until one is absent.
 */
#include "platform/command_line.h"

#include "platform/dos.h"
#include "platform/far.h"

static bool IsSeparator(uint8_t character) { return character == ' ' || character == '\t'; }

// Finds argument `index` (from 1) in the command tail; false when absent.
static bool FindInTail(uint16_t psp, uint8_t index, uint8_t& start, uint8_t& length) {
    uint8_t tailLength = ReadFar8(FarPtr{psp, kPspCommandTail});
    // The tail's 128 bytes hold the length byte, at most 126 characters and a CR; a larger length
    // would lead past the PSP.
    if (tailLength > 126) tailLength = 126;
    uint8_t position = 0;
    uint8_t found = 0;
    while (position < tailLength) {
        while (position < tailLength && IsSeparator(ReadFar8(FarPtr{psp, static_cast<uint16_t>(kPspCommandTail + 1 + position)})))
            ++position;
        if (position >= tailLength) break;
        uint8_t first = position;
        while (position < tailLength) {
            uint8_t character = ReadFar8(FarPtr{psp, static_cast<uint16_t>(kPspCommandTail + 1 + position)});
            if (IsSeparator(character) || character == '\r') break;
            ++position;
        }
        if (position == first) break;  // a CR inside the tail ends it
        // With the tail " /a  b" of length 6, index 2 gives start 5 and length 1.
        if (++found == index) {
            start = first;
            length = static_cast<uint8_t>(position - first);
            return true;
        }
    }
    return false;
}

uint8_t ArgumentCount(uint16_t psp) {
    uint8_t count = 0;
    uint8_t start, length;
    while (count < 255 && FindInTail(psp, static_cast<uint8_t>(count + 1), start, length)) ++count;
    return count;
}

// The program's path follows the environment's double zero and a word count.
static void ProgramPath(uint16_t psp, char* text, uint16_t capacity) {
    uint16_t environment = ReadFar16(FarPtr{psp, kPspEnvironment});
    uint16_t offset = 0;
    text[0] = 0;
    if (environment == 0) return;
    while (offset < 0x7FF0 && ReadFar16(FarPtr{environment, offset}) != 0) ++offset;
    // No double zero was found within the limit, so the path stays empty.
    if (offset >= 0x7FF0) return;
    // The scan moves by single bytes, as the double zero may lie at an odd offset. After "A=B" it
    // stops at 3, the count word is at 5 and the path starts at 7.
    offset = static_cast<uint16_t>(offset + 2);
    if (ReadFar16(FarPtr{environment, offset}) == 0) return;
    offset = static_cast<uint16_t>(offset + 2);
    uint16_t length = 0;
    // Keeps one byte for the terminator, so a longer path is cut; capacity must be at least 1.
    while (length + 1 < capacity) {
        char character = static_cast<char>(ReadFar8(FarPtr{environment, static_cast<uint16_t>(offset + length)}));
        if (character == 0) break;
        text[length++] = character;
    }
    text[length] = 0;
}

void GetArgument(uint16_t psp, uint8_t index, char* text, uint16_t capacity) {
    if (capacity == 0) return;
    if (index == 0) {
        ProgramPath(psp, text, capacity);
        return;
    }
    uint8_t start = 0, length = 0;
    // An absent argument leaves an empty string.
    text[0] = 0;
    if (!FindInTail(psp, index, start, length)) return;
    uint16_t i = 0;
    for (; i < length && i + 1 < capacity; ++i)
        text[i] = static_cast<char>(ReadFar8(FarPtr{psp, static_cast<uint16_t>(kPspCommandTail + 1 + start + i)}));
    text[i] = 0;
}
