// The BIOS data area (segment 0040h) as named fields.
#pragma once
#include "platform/far.h"

constexpr uint16_t kBdaSegment = 0x0040;

// Base port of COM1..COM4 (number 1 to 4); 0 when the BIOS found no port.
inline uint16_t ComPortBase(uint8_t number) { return ReadFar16(FarPtr{kBdaSegment, static_cast<uint16_t>(2 * (number - 1))}); }

// Keyboard buffer head and tail (offsets into segment 0040h).
inline uint16_t KeyboardHead() { return ReadFar16(FarPtr{kBdaSegment, 0x1A}); }
inline uint16_t KeyboardTail() { return ReadFar16(FarPtr{kBdaSegment, 0x1C}); }
inline void SetKeyboardTail(uint16_t tail) { WriteFar16(FarPtr{kBdaSegment, 0x1C}, tail); }
// The buffer's first slot and the end of its last (offsets into 0040h).
inline uint16_t KeyboardBufferStart() { return ReadFar16(FarPtr{kBdaSegment, 0x80}); }
inline uint16_t KeyboardBufferEnd() { return ReadFar16(FarPtr{kBdaSegment, 0x82}); }
// The key word in the buffer slot at `offset`.
inline KeyCode KeyboardWord(uint16_t offset) { return ReadFar16(FarPtr{kBdaSegment, offset}); }
inline void SetKeyboardWord(uint16_t offset, KeyCode key) { WriteFar16(FarPtr{kBdaSegment, offset}, key); }

// Ticks since midnight, about 18.2 a second.
inline uint32_t TickCount() { return ReadFar32(FarPtr{kBdaSegment, 0x6C}); }

// The reset-flag word, borrowed as the mailbox of the removal handshake.
inline uint16_t ResetFlagWord() { return ReadFar16(FarPtr{kBdaSegment, 0x72}); }
inline void SetResetFlagWord(uint16_t value) { WriteFar16(FarPtr{kBdaSegment, 0x72}, value); }
