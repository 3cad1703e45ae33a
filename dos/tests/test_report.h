// What the DOS test programs share: lines on the screen (the DOSBox runner
// prints the screen into the test log) and a count of failed checks that
// becomes the exit code.
#pragma once
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text.h"

namespace dostest {

inline uint16_t& Failures() {
    static uint16_t failures;
    return failures;
}

inline void Print(const char* text) {
    for (; *text; ++text) {
        if (*text == '\n') BiosWriteCharacter('\r', 0x07);
        BiosWriteCharacter(*text, 0x07);
    }
}

inline void PrintUnsigned(uint32_t value) {
    char text[12] = "";
    AppendUnsigned(text, sizeof text, value);
    Print(text);
}

inline void PrintSigned(int32_t value) {
    char text[12] = "";
    AppendDecimal(text, sizeof text, value);
    Print(text);
}

inline void PrintHex(uint64_t value, uint8_t digits = 16) {
    char text[17];
    for (uint8_t i = 0; i < digits; ++i) {
        uint8_t nibble = static_cast<uint8_t>((value >> (4 * (digits - 1 - i))) & 0xF);
        text[i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
    }
    text[digits] = 0;
    Print(text);
}

// Counts a failed check and names it on the screen.
inline bool Check(bool condition, const char* what) {
    if (!condition) {
        ++Failures();
        Print("FAILED: ");
        Print(what);
        Print("\n");
    }
    return condition;
}

[[noreturn]] inline void Finish(const char* name) {
    Print(name);
    Print(Failures() == 0 ? ": OK\n" : ": FAILED\n");
    DosExit(Failures() == 0 ? 0 : 1);
}

}  // namespace dostest
