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

uint8_t ReadFar8(FarPtr p);
uint16_t ReadFar16(FarPtr p);
uint32_t ReadFar32(FarPtr p);
void WriteFar8(FarPtr p, uint8_t value);
void WriteFar16(FarPtr p, uint16_t value);
void WriteFar32(FarPtr p, uint32_t value);
void CopyFromFar(void* destination, FarPtr source, uint16_t count);
void CopyToFar(FarPtr destination, const void* source, uint16_t count);
