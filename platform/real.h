// Real: IEEE 754 binary64 arithmetic done in integer code (round to nearest,
// ties to even), so that time arithmetic inside interrupt handlers never
// touches the interrupted program's coprocessor. Both builds use it, so the
// host tests cover the arithmetic KOVRIN.EXE runs.
#pragma once
#include "platform/types.h"

struct Real {
    uint64_t bits;
};

constexpr Real RealFromBits(uint64_t bits) { return Real{bits}; }

Real RealFromInt32(int32_t value);
Real RealFromUint32(uint32_t value);
Real RealFromInt64(int64_t value);
Real RealFromUint64(uint64_t value);
// RealFromInt64 for a run of counts that mostly share one binade, as a
// burst's time stamps do: a count in the binade of the one before is packed
// with one shift, on the spot; any other sets the binade out of line.
struct CountBinade {
    uint64_t low = 0;           // the binade's counts are [low, 2 * low); none when 0
    uint64_t exponentBits;      // its exponent field less the hidden bit's carry
    int shift;                  // moves its leading one to the hidden bit
};
Real RealFromCountInNewBinade(int64_t count, CountBinade& binade);
inline Real RealFromCount(int64_t count, CountBinade& binade) {
    const uint64_t value = static_cast<uint64_t>(count);
    if (value - binade.low < binade.low) return Real{(value << binade.shift) + binade.exponentBits};
    return RealFromCountInNewBinade(count, binade);
}
// numerator / denominator, correctly rounded (denominator not 0).
Real RealFromRatio(int32_t numerator, int32_t denominator);

Real operator+(Real a, Real b);
Real operator-(Real a, Real b);
Real operator*(Real a, Real b);
Real operator/(Real a, Real b);

// A divisor unpacked once for many divisions by it (code forming divides
// every time stamp by the counts per second): Divide(a, divisor) gives a /
// the value PrepareDivisor was given, bit for bit.
struct RealDivisor {
    uint64_t bits;         // the divisor
    uint64_t sig;          // its significand, leading one at bit 52; 0 when zero, infinite or NaN
    int exponent;          // its biased exponent; below 1 for a subnormal, with sig normalized
    uint32_t reciprocal;   // of the significand's top 32 bits
};
void PrepareDivisor(RealDivisor& divisor, Real value);
Real Divide(Real a, const RealDivisor& divisor);
Real operator-(Real a);

// IEEE comparisons: -0 equals +0, NaN compares false (and != true).
// CompareReals gives -1, 0 or 1 as a is below, equal to or above b, and
// kRealsUnordered when either is NaN.
constexpr int kRealsUnordered = 2;
int CompareReals(Real a, Real b);
inline bool operator==(Real a, Real b) { return CompareReals(a, b) == 0; }
inline bool operator!=(Real a, Real b) { return CompareReals(a, b) != 0; }
inline bool operator<(Real a, Real b) { return CompareReals(a, b) == -1; }
inline bool operator<=(Real a, Real b) { return static_cast<unsigned>(CompareReals(a, b) + 1) <= 1; }
inline bool operator>(Real a, Real b) { return CompareReals(a, b) == 1; }
inline bool operator>=(Real a, Real b) { return static_cast<unsigned>(CompareReals(a, b)) <= 1; }

// The same comparisons against a positive finite bound, in two integer
// steps instead of the general comparison: the bits of the values from the
// bound up to +infinity form one unbroken run, and every other value (the
// negative ones, NaN) wraps to above its end. A constant bound folds away.
inline bool AtLeastPositive(Real value, Real bound) {
    return value.bits - bound.bits <= 0x7FF0000000000000ull - bound.bits;
}
inline bool AbovePositive(Real value, Real bound) {
    return value.bits - bound.bits - 1 < 0x7FF0000000000000ull - bound.bits;
}
// value == 0 (either zero; NaN is not).
inline bool IsZero(Real value) { return (value.bits << 1) == 0; }

// Nearest whole number, halves away from zero.
Real RoundHalfAwayFromZero(Real value);
// Whole part towards zero, saturated to the int32 range (NaN gives 0).
int32_t TruncateToInt32(Real value);
// Nearest whole number, halves away from zero, saturated to int64 range
// (NaN gives 0).
int64_t RoundToInt64(Real value);

// Fixed-point decimal text with `decimals` digits after the point, rounded
// from the exact binary value (halves away from zero), right-aligned in
// `width` characters (wider when needed), "-" for negative values. The sign
// follows the sign bit, as printf's does: -0.0004 with 3 decimals and -0.0
// give "-0.000". Infinities give "inf"/"-inf", NaN "nan". Text that needs
// more than capacity - 1 characters comes out as asterisks instead (`width`
// of them, at most capacity - 1). Uses about 250 bytes of stack.
void RealToFixedText(Real value, uint8_t decimals, uint8_t width, char* text, uint16_t capacity);
