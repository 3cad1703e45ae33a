/*
 * Prints the program's fixed console screens: the banner, the usage help, the switch list and the
 * message shown when a start is refused. Text takes the colour set last on the console, so each
 * screen sets a colour before it writes and restores the normal attribute before it is done. The
 * help text lives in tables that one loop walks, while the other screens are written line by line.
 */
#include "startup/console_texts.h"

// Sets no colour itself: the rule appears in whatever colour the caller set last.
void DrawRuleLine(Console& console) {
    char rule[79];
    // Fills indexes 0 to 77, leaving index 78, the last of the 79 bytes, for the closing zero. The
    // cast is explicit because CDh does not fit a signed char.
    for (int i = 0; i < 78; ++i) rule[i] = static_cast<char>(0xCD);
    rule[78] = 0;
    WriteLine(console, rule);
}

static void ColouredLine(Console& console, uint8_t color, const char* text) {
    SetTextColor(console, color);
    WriteLine(console, text);
}

static void WhiteRule(Console& console) {
    SetTextColor(console, kColorWhite);
    DrawRuleLine(console);
}

void ShowBanner(Console& console) {
    WhiteRule(console);
    ColouredLine(console, kColorGreen, "Program \"Kovrin\" for computer infrared remote control (DOS version)");
    // Still green from the line above; WriteText leaves the line open, so the version follows on
    // the same row.
    WriteText(console, " version: ");
    WriteLine(console, VersionText);
    WhiteRule(console);
    RestoreNormalAttribute(console);
}

// The usage help: a heading per section, its items, and a pause after every
// section but the last.
struct HelpSection {
    const char* heading;
    // Ends with a nullptr entry, which is the only thing that stops the printing loop; a list
    // without it would be read past its end.
    const char* const* items;
};

static const char* const kConfigureItems[] = {
    "  1) COM port number (BIOS assignment)",
    "  2) COM port address (lower priority than port number)",
    "  3) COM port IRQ",
    "  4) COM port input pin",
    "  5) Key for start learning",
    "  6) Key for stop learning",
    "  7) Timing source",
    "  8) Enable receiving sound",
    "  9) Service mode (manually)",
    "  10)program creates settings file \"KOVrin.ini\"",
    nullptr};
static const char* const kRunItems[] = {"  1) use \"KOVrin.exe -r\" to let program as resident", nullptr};
static const char* const kLearningItems[] = {
    "  1) start learning : push starting key for learning (default Ctrl-Shift-Gray+)",
    "  2) now push required keys (action)",
    "  3) stop learning : push stopping key for learning (default Ctrl-Shift-Gray-)",
    "  4) during sound signal push required button on Remote Control",
    "  5) program creates \"*.cmd\" file with learned keys",
    "  6) program updates \"KOVrin.lst\" file",
    "  7) test learned action by pushing button on Remote Control",
    nullptr};
static const char* const kExecutingItems[] = {
    "  1) push learned button on your Remote Control",
    "  2) program executes keyboard action (exactly as you type, with delays too)",
    "  3) if you want modify delays or keys edit appropriate \"*.cmd\" file",
    nullptr};
static const char* const kClearingItems[] = {"  1) delete appropriate \"*.cmd\" files", nullptr};
static const char* const kRemoveItems[] = {"  1) use \"KOVrin.exe -u\" to remove resident program from memory", nullptr};
static const char* const kMoreItems[] = {"  see Readme.txt file", nullptr};

// Rows are shown in this order, and the section count is computed from the array, so a new row
// needs no other change.
static const HelpSection kHelpSections[] = {
    {" Configure program(\"-c\" switch):", kConfigureItems},
    {" Run program (\"-r\" switch):", kRunItems},
    {" Learning - capturing keys:", kLearningItems},
    {" Executing command:", kExecutingItems},
    {" Clearing commands:", kClearingItems},
    {" Remove program from memory (\"-u\" switch):", kRemoveItems},
    {" More information about operation:", kMoreItems},
};

void ShowUsageHelp(Console& console) {
    ColouredLine(console, kColorMagenta, "Usage:");
    const int sectionCount = sizeof kHelpSections / sizeof kHelpSections[0];
    for (int section = 0; section < sectionCount; ++section) {
        ColouredLine(console, kColorWhite, kHelpSections[section].heading);
        // Set again in every section, because the heading has just switched the colour to white.
        SetTextColor(console, kColorLightGrey);
        for (const char* const* item = kHelpSections[section].items; *item != nullptr; ++item) WriteLine(console, *item);
        // With seven sections, indexes 0 to 5 wait for a key and index 6 goes straight on to the
        // closing rule. The key's value is ignored.
        if (section + 1 < sectionCount) ReadKey(console);
    }
    WhiteRule(console);
    RestoreNormalAttribute(console);
}

void ShowSwitchList(Console& console) {
    ColouredLine(console, kColorMagenta, " Use switches:");
    SetTextColor(console, kColorWhite);
    WriteLine(console, "              -? ... for help");
    WriteLine(console, "              -c ... to configure");
    WriteLine(console, "              -r ... let resident");
    WriteLine(console, "              -u ... remove resident");
    // Drawn in the white set for the switch lines, so the attribute may be restored only
    // afterwards.
    DrawRuleLine(console);
    RestoreNormalAttribute(console);
}

// Prints the reason on its own line in yellow, then ends the program with code 0, so the code
// passed on does not mark a refusal.
void RefuseStart(Console& console, const char* reason) {
    SetTextColor(console, kColorYellow);
    WriteLine(console, "Program stopped:");
    WriteLine(console, reason);
    DrawRuleLine(console);
    RestoreNormalAttribute(console);
    WriteLine(console, " ");
    EndProgram(console, 0);
}
