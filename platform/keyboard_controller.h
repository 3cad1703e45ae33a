// The keyboard controller's data port, which holds the last scan code.
#pragma once
#include "platform/types.h"

constexpr uint16_t kKeyboardData = 0x60;
// Scan codes from 80h up are releases (and prefix bytes).
constexpr uint8_t kScanCodeRelease = 0x80;
