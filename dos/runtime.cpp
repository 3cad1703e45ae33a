// The freestanding run-time support that g++ -m16 code calls: the memory
// functions the compiler emits for copies and clears, and 64-bit division.
// The host's 32-bit libgcc is protected-mode code and cannot be used.
#include <stddef.h>
#include <stdint.h>

#include "platform/transient.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* result = destination;
    asm volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memset(void* destination, int value, size_t count) {
    void* result = destination;
    asm volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return result;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || static_cast<const char*>(source) + count <= destination) {
        return memcpy(destination, source, count);
    }
    void* result = destination;
    char* last = static_cast<char*>(destination) + count - 1;
    const char* sourceLast = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(sourceLast), "+c"(count) : : "memory", "cc");
    return result;
}

int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    }
    return 0;
}

// 64 by 32 bits with the 386 divide: high:low / divisor, high < divisor.
static inline uint32_t Divide64By32(uint32_t high, uint32_t low, uint32_t divisor, uint32_t& remainder) {
    uint32_t quotient;
    asm("divl %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
    return quotient;
}

// Of KOVRIN.EXE's resident code only the robust code former divides 64-bit
// values, so the division goes with that former's code; a division anywhere
// else in the resident code fails the link's check of the optional code.
ROBUST_FORMER_CODE static uint64_t DivideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t& remainder) {
    uint32_t divisorHigh = static_cast<uint32_t>(divisor >> 32);
    if (divisorHigh == 0) {
        uint32_t d = static_cast<uint32_t>(divisor);
        uint32_t high = static_cast<uint32_t>(dividend >> 32);
        uint32_t rest;
        uint32_t quotientHigh = Divide64By32(0, high, d, rest);
        uint32_t quotientLow = Divide64By32(rest, static_cast<uint32_t>(dividend), d, rest);
        remainder = rest;
        return (static_cast<uint64_t>(quotientHigh) << 32) | quotientLow;
    }
    // Normalise the divisor so that its top bit is set, estimate the quotient
    // from the top 32 bits (too large by at most one), then correct it.
    int shift = __builtin_clz(divisorHigh);
    uint32_t top = static_cast<uint32_t>((divisor << shift) >> 32);
    uint64_t half = dividend >> 1;
    uint32_t unused;
    uint32_t estimate = Divide64By32(static_cast<uint32_t>(half >> 32), static_cast<uint32_t>(half), top, unused);
    uint64_t quotient = (static_cast<uint64_t>(estimate) << shift) >> 31;
    if (quotient != 0) --quotient;
    uint64_t rest = dividend - quotient * divisor;
    if (rest >= divisor) {
        ++quotient;
        rest -= divisor;
    }
    remainder = rest;
    return quotient;
}

ROBUST_FORMER_CODE uint64_t __udivdi3(uint64_t a, uint64_t b) {
    uint64_t r;
    return DivideUnsigned(a, b, r);
}

ROBUST_FORMER_CODE uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t r;
    DivideUnsigned(a, b, r);
    return r;
}

ROBUST_FORMER_CODE int64_t __divdi3(int64_t a, int64_t b) {
    uint64_t r;
    uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t q = DivideUnsigned(ua, ub, r);
    return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

ROBUST_FORMER_CODE int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t r;
    uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    DivideUnsigned(ua, ub, r);
    return static_cast<int64_t>(a < 0 ? 0 - r : r);
}

ROBUST_FORMER_CODE uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* remainder) {
    uint64_t r;
    uint64_t q = DivideUnsigned(a, b, r);
    if (remainder) *remainder = r;
    return q;
}

int __popcountsi2(uint32_t value) {
    value = value - ((value >> 1) & 0x55555555u);
    value = (value & 0x33333333u) + ((value >> 2) & 0x33333333u);
    value = (value + (value >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((value * 0x01010101u) >> 24);
}

int __popcountdi2(uint64_t value) {
    return __popcountsi2(static_cast<uint32_t>(value)) + __popcountsi2(static_cast<uint32_t>(value >> 32));
}

// A pure virtual call is a program fault: end with a distinct exit code.
void __cxa_pure_virtual() {
    asm volatile("movw $0x4CFF, %%ax\n\tint $0x21" : : : "memory");
    for (;;) {
    }
}

}  // extern "C"
