// The fixed texts printed at the console: banner, usage help, switch list and
// the rule line that frames the program's reports.
#pragma once
#include "platform/console.h"

inline constexpr char VersionText[] = "KOVrin version 0.13";

void DrawRuleLine(Console& console);
void ShowBanner(Console& console);
void ShowUsageHelp(Console& console);
void ShowSwitchList(Console& console);
// A start refused before anything is installed: "Program stopped:" and the
// reason in yellow, the rule line, a blank line, exit code 0.
[[noreturn]] void RefuseStart(Console& console, const char* reason);
