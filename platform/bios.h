// PC BIOS services: keyboard (16h), video (10h), speaker and timing.
#pragma once
#include "platform/types.h"

// int 16h function 05h: stores a key word at the tail; false when the
// buffer was full.
bool BiosStoreKey(KeyCode key);
// int 16h function 11h: the key word at the head of the buffer, left there;
// false when the buffer is empty.
bool BiosPeekEnhancedKey(KeyCode& key);
// The console's keyboard view, int 16h functions 00h and 01h: key words as
// a standard keyboard gives them. The BIOS hands grey keys over with 00h in
// place of their E0h marker and drops keys that only an enhanced keyboard
// has (F11, Ctrl with a cursor key, ...).
// Function 00h: waits for and removes the next key word.
KeyCode BiosReadKey();
// Function 01h: the next key word, left in the buffer; false when none.
bool BiosPeekKey(KeyCode& key);

// int 10h: writes one character at the cursor in the given attribute and
// advances the cursor; CR, LF, BEL and BS act as the teletype service does.
void BiosWriteCharacter(char character, uint8_t attribute);
// int 10h function 08h: the attribute of the character at the cursor.
uint8_t BiosAttributeAtCursor();

// The speaker through timer channel 2.
void SpeakerOn(uint16_t frequency);
void SpeakerOff();

// Busy-waits about `milliseconds` without needing interrupts.
void WaitMilliseconds(uint16_t milliseconds);
