// Memory outside the program's own segment: the interrupt vector table, the
// BIOS data area, PSPs, the environment and video memory.
#pragma once
#include "platform/types.h"

struct FarPtr {
    uint16_t segment;
    uint16_t offset;
};

inline bool operator==(FarPtr a, FarPtr b) { return a.segment == b.segment && a.offset == b.offset; }
inline bool operator!=(FarPtr a, FarPtr b) { return !(a == b); }
inline bool IsNull(FarPtr p) { return p.segment == 0 && p.offset == 0; }
inline FarPtr FarAdd(FarPtr p, uint16_t bytes) { return FarPtr{p.segment, static_cast<uint16_t>(p.offset + bytes)}; }

// One accessor for every width: defined by each build for uint8_t, uint16_t
// and uint32_t.
template <class T>
T ReadFar(FarPtr p);
template <class T>
void WriteFar(FarPtr p, T value);

inline uint8_t ReadFar8(FarPtr p) { return ReadFar<uint8_t>(p); }
inline uint16_t ReadFar16(FarPtr p) { return ReadFar<uint16_t>(p); }
inline uint32_t ReadFar32(FarPtr p) { return ReadFar<uint32_t>(p); }
inline void WriteFar8(FarPtr p, uint8_t value) { WriteFar<uint8_t>(p, value); }
inline void WriteFar16(FarPtr p, uint16_t value) { WriteFar<uint16_t>(p, value); }
inline void WriteFar32(FarPtr p, uint32_t value) { WriteFar<uint32_t>(p, value); }
void CopyFromFar(void* destination, FarPtr source, uint16_t count);
void CopyToFar(FarPtr destination, const void* source, uint16_t count);
