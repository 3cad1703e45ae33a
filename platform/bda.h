// The BIOS data area (segment 0040h): the offsets of its fields, described
// here once for the program and the simulated PC alike, and the named
// accessors the program uses.
#pragma once
#include "platform/far.h"

constexpr uint16_t kBdaSegment = 0x0040;

constexpr uint16_t kBdaComPorts = 0x00;  // four words: base ports of COM1..COM4
constexpr uint16_t kBdaKeyFlags = 0x17;
constexpr uint16_t kBdaKeyHead = 0x1A;  // keyboard buffer head and tail, offsets in this segment
constexpr uint16_t kBdaKeyTail = 0x1C;
constexpr uint16_t kBdaKeyBufferStart = 0x1E;  // the standard 16-word buffer
constexpr uint16_t kBdaKeyBufferEnd = 0x3E;
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;
constexpr uint16_t kBdaPageSize = 0x4C;
constexpr uint16_t kBdaCursor = 0x50;  // page 0: column, row
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaCrtcBase = 0x63;
constexpr uint16_t kBdaTicks = 0x6C;  // ticks since midnight, about 18.2 a second
constexpr uint16_t kBdaMidnight = 0x70;
constexpr uint16_t kBdaBreak = 0x71;
constexpr uint16_t kBdaResetFlag = 0x72;
constexpr uint16_t kBdaKeyBufferStartPtr = 0x80;
constexpr uint16_t kBdaKeyBufferEndPtr = 0x82;
constexpr uint16_t kBdaRows = 0x84;

constexpr FarPtr BdaField(uint16_t offset) { return FarPtr{kBdaSegment, offset}; }

// Base port of COM1..COM4 (number 1 to 4); 0 when the BIOS found no port.
inline uint16_t ComPortBase(uint8_t number) {
    return ReadFar16(BdaField(static_cast<uint16_t>(kBdaComPorts + 2 * (number - 1))));
}

inline uint16_t KeyboardHead() { return ReadFar16(BdaField(kBdaKeyHead)); }
inline uint16_t KeyboardTail() { return ReadFar16(BdaField(kBdaKeyTail)); }
inline void SetKeyboardTail(uint16_t tail) { WriteFar16(BdaField(kBdaKeyTail), tail); }
// The buffer's first slot and the end of its last, as offsets in the
// segment; an AT BIOS may place the buffer elsewhere than the standard one.
inline uint16_t KeyboardBufferStart() { return ReadFar16(BdaField(kBdaKeyBufferStartPtr)); }
inline uint16_t KeyboardBufferEnd() { return ReadFar16(BdaField(kBdaKeyBufferEndPtr)); }
// The key word in the buffer slot at `offset`.
inline KeyCode KeyboardWord(uint16_t offset) { return ReadFar16(BdaField(offset)); }
inline void SetKeyboardWord(uint16_t offset, KeyCode key) { WriteFar16(BdaField(offset), key); }

inline uint32_t TickCount() { return ReadFar32(BdaField(kBdaTicks)); }

inline uint8_t ActiveVideoPage() { return ReadFar8(BdaField(kBdaActivePage)); }

// The reset-flag word, borrowed as the mailbox of the removal handshake.
inline uint16_t ResetFlagWord() { return ReadFar16(BdaField(kBdaResetFlag)); }
inline void SetResetFlagWord(uint16_t value) { WriteFar16(BdaField(kBdaResetFlag), value); }
