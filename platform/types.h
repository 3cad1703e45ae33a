// Fixed-width types shared by every directory; both builds provide the
// freestanding <stdint.h> and <stddef.h>.
#pragma once
#include <stddef.h>
#include <stdint.h>

// A 16-bit keystroke word as the BIOS keyboard buffer holds it: scan code in
// the high byte, character code in the low byte. 0 never stands for a key.
typedef uint16_t KeyCode;
