/*
 * A linear congruential generator whose whole state is the caller's seed.
 */
#include "platform/random.h"

#include "platform/dos.h"
#include "platform/transient.h"

TRANSIENT_CODE void SeedRandomFromTimeOfDay(uint32_t& seed) {
    TimeOfDay time = DosTimeOfDay();
    seed = (static_cast<uint32_t>(time.cx) << 16) | time.dx;
}

uint16_t RandomBelow(uint32_t& seed, uint16_t range) {
    seed = seed * 134775813u + 1u;
    // The product's high word stays below range: seed 0x80000000, range 10 gives 5.
    return static_cast<uint16_t>((static_cast<uint64_t>(seed) * range) >> 32);
}
