// The pseudo-random generator, seeded from the time of day at start.
#pragma once
#include "platform/types.h"

void SeedRandomFromTimeOfDay(uint32_t& seed);
// A whole number from 0 to range - 1 (range at least 1).
uint16_t RandomBelow(uint32_t& seed, uint16_t range);
