// The text console: colours, text and line output through the BIOS, key
// reading, line input, tones, waits and Ctrl-Break handling in the
// foreground. Shared by both builds; built on bios.h, vectors.h, handlers.h.
// Only the tones and waits serve a resident copy; the rest is start-up's.
#pragma once
#include "platform/far.h"
#include "platform/types.h"

constexpr uint8_t kColorGreen = 2;
constexpr uint8_t kColorMagenta = 5;
constexpr uint8_t kColorLightGrey = 7;
constexpr uint8_t kColorYellow = 14;
constexpr uint8_t kColorWhite = 15;

constexpr uint16_t kLineInputMax = 255;

struct Console {
    uint8_t normalAttribute;  // the screen attribute in effect at start
    uint8_t textAttribute;    // the attribute of text written next
    uint8_t pendingScanCode;  // second half of a two-part key, 0 when none
    bool breakHandlersOwned;
    FarPtr oldBreakVector1B;
    FarPtr oldBreakVector23;
    // Run before the program ends on Ctrl-Break (undoes an installation).
    void (*breakCleanup)(void* context);
    void* breakContext;
};

// Takes the normal attribute from the screen, turns the speaker off and takes
// over the Ctrl-Break vectors 1Bh and 23h.
void InitConsole(Console& console);
// Gives the Ctrl-Break vectors back; called on every way out of the program,
// before going resident too.
void ReleaseConsole(Console& console);

void SetTextColor(Console& console, uint8_t color);  // foreground only
void RestoreNormalAttribute(Console& console);
void WriteText(Console& console, const char* text);
void WriteTextN(Console& console, const char* text, uint16_t length);
void WriteLine(Console& console, const char* text);  // text, then CR LF
void EndLine(Console& console);

// A character as a program reads it: a two-part key gives 0 first, then its
// scan code on the next call. Ends the program on a pending Ctrl-Break.
char ReadKey(Console& console);
// Is a character waiting? The held second half of a two-part key counts.
bool KeyPressed(Console& console);
// Reads a line of at most kLineInputMax characters with echo and Backspace
// editing; Enter ends it (not stored). `line` gets a terminating zero.
uint16_t ReadLine(Console& console, char* line);

void Tone(uint16_t frequency);
void NoTone();
void Delay(uint16_t milliseconds);

// Ends the program on a pending Ctrl-Break: runs the cleanup, gives the
// vectors back, then ends with exit code 255.
void CheckBreak(Console& console);

// Ends the program: gives the console's vectors back and exits.
[[noreturn]] void EndProgram(Console& console, uint8_t exitCode);
