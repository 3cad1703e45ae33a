/*
 * Drives the text console through the BIOS and notices Ctrl-Break by polling. InitConsole must run
 * first: it saves the screen attribute and the two break vectors that ReleaseConsole later puts
 * back. The break handler only notes a break; ReadKey and KeyPressed, and ReadLine through
 * ReadKey, act on it by calling CheckBreak, which may not return.
 */
#include "platform/console.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/handlers.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "platform/transient.h"

TRANSIENT_CODE void InitConsole(Console& console) {
    console.normalAttribute = BiosAttributeAtCursor();
    console.textAttribute = console.normalAttribute;
    console.pendingScanCode = 0;
    SpeakerOff();
    // Clear any old note, or the first CheckBreak would end the program.
    ClearBreak();
    console.oldBreakVector1B = GetVector(0x1B);
    console.oldBreakVector23 = GetVector(0x23);
    SetVector(0x1B, BreakHandlerAddress());
    SetVector(0x23, BreakHandlerAddress());
    console.breakHandlersOwned = true;
}

TRANSIENT_CODE void ReleaseConsole(Console& console) {
    // A second call does nothing, so vectors that others have set since are not overwritten.
    if (!console.breakHandlersOwned) return;
    SetVector(0x1B, console.oldBreakVector1B);
    SetVector(0x23, console.oldBreakVector23);
    console.breakHandlersOwned = false;
}

TRANSIENT_CODE void SetTextColor(Console& console, uint8_t color) {
    // The high four bits, the background, stay: attribute 1Eh with color 2 gives 12h.
    console.textAttribute = static_cast<uint8_t>((console.textAttribute & 0xF0) | (color & 0x0F));
}

TRANSIENT_CODE void RestoreNormalAttribute(Console& console) { console.textAttribute = console.normalAttribute; }

TRANSIENT_CODE void WriteTextN(Console& console, const char* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) BiosWriteCharacter(text[i], console.textAttribute);
}

TRANSIENT_CODE void WriteText(Console& console, const char* text) {
    while (*text != 0) BiosWriteCharacter(*text++, console.textAttribute);
}

TRANSIENT_CODE void EndLine(Console& console) { WriteText(console, "\r\n"); }

TRANSIENT_CODE void WriteLine(Console& console, const char* text) {
    WriteText(console, text);
    EndLine(console);
}

// The BIOS stores the word 0000h for Ctrl-Break; it is no key.
TRANSIENT_CODE static bool TakeKeyWord(KeyCode& key) {
    // Peeking first keeps the read from waiting when the buffer is empty.
    while (BiosPeekKey(key)) {
        key = BiosReadKey();
        if (key != 0) return true;
    }
    return false;
}

// Function keys and cursor keys, the grey ones too: the BIOS's standard
// view gives them character code 0.
static bool IsTwoPartKey(KeyCode key) { return (key & 0xFF) == 0; }

TRANSIENT_CODE char ReadKey(Console& console) {
    // The held scan code goes out before any break check or new key, so the halves stay together.
    if (console.pendingScanCode != 0) {
        char scan = static_cast<char>(console.pendingScanCode);
        console.pendingScanCode = 0;
        return scan;
    }
    KeyCode key = 0;
    for (;;) {
        // Checked on every wake-up, as a break may leave no key to return.
        CheckBreak(console);
        if (TakeKeyWord(key)) break;
        WaitForInterrupt();
    }
    if (IsTwoPartKey(key)) {
        // For key 3B00h this call returns 0 and the next returns 3Bh.
        console.pendingScanCode = static_cast<uint8_t>(key >> 8);
        return 0;
    }
    return static_cast<char>(key & 0xFF);
}

TRANSIENT_CODE bool KeyPressed(Console& console) {
    CheckBreak(console);
    if (console.pendingScanCode != 0) return true;
    KeyCode key;
    while (BiosPeekKey(key)) {
        // A real key is only peeked at and stays in the buffer for ReadKey.
        if (key != 0) return true;
        BiosReadKey();  // a Ctrl-Break marker
    }
    return false;
}

TRANSIENT_CODE uint16_t ReadLine(Console& console, char* line) {
    uint16_t length = 0;
    for (;;) {
        char character = ReadKey(console);
        if (character == 0) {
            ReadKey(console);  // second half of a two-part key: no text
        } else if (character == '\r') {
            break;
        } else if (character == '\b') {
            if (length > 0) {
                --length;
                // Step back, blank out the character, step back again.
                WriteText(console, "\b \b");
            }
        } else if (static_cast<uint8_t>(character) >= 32 && length < kLineInputMax) {
            // At 255 characters further ones are dropped without echo, so `line` needs 256 bytes
            // with the zero.
            line[length++] = character;
            WriteTextN(console, &character, 1);
        }
    }
    line[length] = 0;
    EndLine(console);
    return length;
}

void Tone(uint16_t frequency) { SpeakerOn(frequency); }
void NoTone() { SpeakerOff(); }
void Delay(uint16_t milliseconds) { WaitMilliseconds(milliseconds); }

TRANSIENT_CODE void CheckBreak(Console& console) {
    if (!BreakPending()) return;
    // Cleared before the cleanup runs, so that a key read there does not start the ending again.
    ClearBreak();
    // Remove the marker the BIOS left in the buffer.
    KeyCode key;
    while (BiosPeekEnhancedKey(key) && key == 0) BiosReadKey();
    WriteLine(console, "^C");
    if (console.breakCleanup != nullptr) console.breakCleanup(console.breakContext);
    EndProgram(console, 255);
}

TRANSIENT_CODE void EndProgram(Console& console, uint8_t exitCode) {
    // DOS restores vector 23h itself at exit but not 1Bh, which would point into freed memory.
    ReleaseConsole(console);
    DosExit(exitCode);
}
