// Integer-only binary64. Internally a finite value is carried as a sign bit,
// an exponent and a significand with extra low bits for rounding; RoundPack
// turns that into the nearest representable value (ties to even).
//
// RoundPack's convention: `sig` has its leading one at bit 62 (or lower for
// results that end up subnormal), the low 10 bits are rounding bits, and
// `exponent` is the biased exponent minus one. Packing *adds* the rounded
// significand (whose bit 52 is the leading one) to exponent << 52, so the
// leading one brings the exponent up by one, and a round-up that carries out
// of the significand moves the value to the next binade for free.
//
// No operation uses a 64-bit division (on the 16-bit build that is a library
// call) and the arithmetic has no loops but division's digit fix-up, which
// runs at most once a digit. The hot paths of the 16-bit build, where 64-bit
// steps and calls are several instructions each, are shaped for it: rounding
// is inlined where the exponent is in range, subtraction holds both
// magnitude operations, and division packs its quotient by words.
// tools/real-bench measures them (RLBENCH.EXE for the DOS build).
#include "platform/real.h"

namespace {

const uint64_t SignBit = 0x8000000000000000ull;
const uint64_t MagnitudeMask = 0x7FFFFFFFFFFFFFFFull;
const uint64_t FractionMask = 0x000FFFFFFFFFFFFFull;
const uint64_t HiddenBit = 0x0010000000000000ull;
const uint64_t InfinityBits = 0x7FF0000000000000ull;
const uint64_t QuietBit = 0x0008000000000000ull;
const uint64_t DefaultNaNBits = 0x7FF8000000000000ull;
const int MaxExponent = 0x7FF;

inline int ExponentOf(uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }
inline uint64_t FractionOf(uint64_t bits) { return bits & FractionMask; }
inline bool IsNaNBits(uint64_t bits) { return (bits & MagnitudeMask) > InfinityBits; }

// The result of an operation with a NaN operand: that NaN, made quiet.
inline Real PropagateNaN(uint64_t a, uint64_t b) {
    return Real{(IsNaNBits(a) ? a : b) | QuietBit};
}

// Shift right by `count` (at least 1), keeping any lost one bits as a one in
// bit 0 so that rounding still sees the value is above the cut.
inline uint64_t ShiftRightJam(uint64_t value, int count) {
    if (count < 63) return (value >> count) | ((value << (64 - count)) != 0);
    return value != 0;
}

inline Real Pack(uint64_t sign, int exponent, uint64_t sig) {
    return Real{sign + (static_cast<uint64_t>(exponent) << 52) + sig};
}

// The 10 rounding bits dropped, to nearest, ties to even.
inline uint64_t RoundSignificand(uint64_t sig) {
    const uint64_t rounded = (sig + 0x200) >> 10;
    return (sig & 0x3FF) == 0x200 ? rounded & ~static_cast<uint64_t>(1) : rounded;
}

// RoundPack for an exponent below 0 or at the top, where the result may
// underflow or overflow.
__attribute__((noinline)) Real RoundPackAtTheEdges(uint64_t sign, int exponent, uint64_t sig) {
    if (exponent < 0) {
        // Underflow: denormalize first, then round once.
        return Pack(sign, 0, RoundSignificand(ShiftRightJam(sig, -exponent)));
    }
    if (exponent > 0x7FD || sig + 0x200 >= SignBit) return Real{sign | InfinityBits};
    return Pack(sign, exponent, RoundSignificand(sig));
}

__attribute__((always_inline)) inline Real RoundPack(uint64_t sign, int exponent, uint64_t sig) {
    if (static_cast<unsigned>(exponent) >= 0x7FD) return RoundPackAtTheEdges(sign, exponent, sig);
    return Pack(sign, exponent, RoundSignificand(sig));
}

// Like RoundPack for a nonzero `sig` with its leading one anywhere below
// bit 63; `exponent` is for a leading one at bit 62.
__attribute__((always_inline)) inline Real NormRoundPack(uint64_t sign, int exponent, uint64_t sig) {
    const int shift = __builtin_clzll(sig) - 1;
    exponent -= shift;
    if (shift >= 10 && static_cast<unsigned>(exponent) < 0x7FD) {
        return Pack(sign, exponent, sig << (shift - 10));  // exact
    }
    return RoundPack(sign, exponent, sig << shift);
}

// |a| + |b| with the given sign.
__attribute__((always_inline)) inline Real AddMagnitudes(uint64_t a, uint64_t b, uint64_t sign) {
    int expA = ExponentOf(a);
    int expB = ExponentOf(b);
    uint64_t sigA = FractionOf(a);
    uint64_t sigB = FractionOf(b);
    const int expDiff = expA - expB;
    int expZ;
    uint64_t sigZ;
    if (expDiff == 0) {
        // Two subnormals (or zeros): the sum is exact, and a carry into the
        // exponent field is exactly the move to the smallest normal.
        if (expA == 0) return Real{a + sigB};
        if (expA == MaxExponent) {
            if (sigA | sigB) return PropagateNaN(a, b);
            return Real{a};
        }
        expZ = expA;
        sigZ = (2 * HiddenBit + sigA + sigB) << 9;
    } else {
        sigA <<= 9;
        sigB <<= 9;
        if (expDiff < 0) {
            if (expB == MaxExponent) {
                if (sigB) return PropagateNaN(a, b);
                return Real{sign | InfinityBits};
            }
            expZ = expB;
            // A subnormal's exponent is 1, not 0: doubling makes up for it.
            sigA = expA ? sigA + 0x2000000000000000ull : sigA << 1;
            sigA = ShiftRightJam(sigA, -expDiff);
        } else {
            if (expA == MaxExponent) {
                if (sigA) return PropagateNaN(a, b);
                return Real{a};
            }
            expZ = expA;
            sigB = expB ? sigB + 0x2000000000000000ull : sigB << 1;
            sigB = ShiftRightJam(sigB, expDiff);
        }
        sigZ = 0x2000000000000000ull + sigA + sigB;
        if (sigZ < 0x4000000000000000ull) {
            --expZ;
            sigZ <<= 1;
        }
    }
    return RoundPack(sign, expZ, sigZ);
}

// |a| - |b|, with `sign` the sign of a; the result's sign flips when |b| is
// the larger.
__attribute__((always_inline)) inline Real SubtractMagnitudes(uint64_t a, uint64_t b, uint64_t sign) {
    int expA = ExponentOf(a);
    int expB = ExponentOf(b);
    uint64_t sigA = FractionOf(a);
    uint64_t sigB = FractionOf(b);
    const int expDiff = expA - expB;
    if (expDiff == 0) {
        if (expA == MaxExponent) {
            if (sigA | sigB) return PropagateNaN(a, b);
            return Real{DefaultNaNBits};  // inf - inf
        }
        // Same exponent: the difference is exact, only normalization is left.
        int64_t diff = static_cast<int64_t>(sigA) - static_cast<int64_t>(sigB);
        if (diff == 0) return Real{0};  // x - x is +0 when rounding to nearest
        if (expA) --expA;
        if (diff < 0) {
            sign ^= SignBit;
            diff = -diff;
        }
        int shift = __builtin_clzll(static_cast<uint64_t>(diff)) - 11;
        int expZ = expA - shift;
        if (expZ < 0) {
            shift = expA;
            expZ = 0;
        }
        return Pack(sign, expZ, static_cast<uint64_t>(diff) << shift);
    }
    sigA <<= 10;
    sigB <<= 10;
    int expZ;
    uint64_t sigZ;
    if (expDiff < 0) {
        sign ^= SignBit;
        if (expB == MaxExponent) {
            if (sigB) return PropagateNaN(a, b);
            return Real{sign | InfinityBits};
        }
        sigA += expA ? 0x4000000000000000ull : sigA;
        sigA = ShiftRightJam(sigA, -expDiff);
        sigB |= 0x4000000000000000ull;
        expZ = expB;
        sigZ = sigB - sigA;
    } else {
        if (expA == MaxExponent) {
            if (sigA) return PropagateNaN(a, b);
            return Real{a};
        }
        sigB += expB ? 0x4000000000000000ull : sigB;
        sigB = ShiftRightJam(sigB, expDiff);
        sigA |= 0x4000000000000000ull;
        expZ = expA;
        sigZ = sigA - sigB;
    }
    return NormRoundPack(sign, expZ - 1, sigZ);
}

// A subnormal's fraction (not 0) moved left until its leading one is at bit
// 52, with the exponent that keeps its value: 1 - shift, 0 or below.
inline void NormalizeSubnormal(uint64_t& fraction, int& exponent) {
    const int shift = __builtin_clzll(fraction) - 11;
    fraction <<= shift;
    exponent = 1 - shift;
}

// Both exponents in 1 .. MaxExponent - 1: no zero, subnormal, infinity or NaN.
inline bool BothNormal(int expA, int expB) {
    return static_cast<unsigned>(expA - 1) < MaxExponent - 1 && static_cast<unsigned>(expB - 1) < MaxExponent - 1;
}

// The high 64 bits of a * b, with a one in bit 0 when the low half is not 0.
inline uint64_t MultiplyHighJam(uint64_t a, uint64_t b) {
    const uint32_t a0 = static_cast<uint32_t>(a);
    const uint32_t a1 = static_cast<uint32_t>(a >> 32);
    const uint32_t b0 = static_cast<uint32_t>(b);
    const uint32_t b1 = static_cast<uint32_t>(b >> 32);
    const uint64_t p00 = static_cast<uint64_t>(a0) * b0;
    const uint64_t p01 = static_cast<uint64_t>(a0) * b1;
    const uint64_t p10 = static_cast<uint64_t>(a1) * b0;
    const uint64_t p11 = static_cast<uint64_t>(a1) * b1;
    const uint64_t middle = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    const uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    const bool lowNonzero = (static_cast<uint32_t>(p00) | static_cast<uint32_t>(middle)) != 0;
    return high | lowNonzero;
}


// Division works on 53-bit significands (leading one at bit 52) in quotient
// digits of QuotientDigitBits bits, each estimated with one 32 by 32 bit
// multiplication by a reciprocal of the divisor's top 32 bits and fixed
// against the exact remainder. An estimate is the true digit or one less, so
// the remainders stay in [0, 2 * divisor) and 64-bit wrap-around arithmetic is
// exact for them: no 64-bit division is needed.
const int QuotientDigitBits = 27;

// For top in [2^31, 2^32): at most 2^63 / (top + 1) and less than 12 below
// it (checked for every top). A 16-bit start y0 = start * 2^16 from one
// 32-bit division, then one Newton step towards 2^63 / (2 * half), with half
// = top / 2 + 1 so that it fits 32 bits, rounded down; Newton steps for a
// reciprocal never overshoot. y = y0 + y0 * (2^63 - 2 * half * y0) / 2^63,
// the shortfall below 2^49.
inline uint32_t ReciprocalBelow(uint32_t top) {
    const uint32_t start = 0x80000000u / ((top >> 16) + 1);
    const uint32_t half = (top >> 1) + 1;
    const uint32_t shortfall = static_cast<uint32_t>(((uint64_t{1} << 46) - static_cast<uint64_t>(half) * start) >> 1);
    return (start << 16) + static_cast<uint32_t>((static_cast<uint64_t>(start) * shortfall) >> 29);
}

// The next digit of remainder / divisor for remainder < divisor (both below
// 2^53, divisor at least 2^52), leaving the new remainder. The estimate is
// the true digit or one less.
inline uint32_t NextQuotientDigit(uint64_t& remainder, uint64_t divisor, uint32_t reciprocal) {
    const uint32_t top = static_cast<uint32_t>(remainder >> 21);
    uint32_t digit = static_cast<uint32_t>((static_cast<uint64_t>(top) * reciprocal) >> (63 - QuotientDigitBits));
    remainder = (remainder << QuotientDigitBits) - digit * divisor;
    while (remainder >= divisor) {
        remainder -= divisor;
        ++digit;
    }
    return digit;
}

// The quotient 1.high low (two digits) rounded and packed; `inexact` tells
// that the remainder after them is not 0. The 53-bit significand is the
// leading one, all of `high` and the top 25 bits of `low`; the rest of `low`
// is the round bit and the first sticky bit.
inline Real PackQuotient(uint64_t sign, int exponent, uint32_t high, uint32_t low, bool inexact) {
    static_assert(QuotientDigitBits == 27, "the packing below is for two 27-bit digits");
    if (static_cast<unsigned>(exponent) >= 0x7FD) {
        const uint64_t quotient = (static_cast<uint64_t>((1u << QuotientDigitBits) | high) << QuotientDigitBits) | low;
        return RoundPackAtTheEdges(sign, exponent, (quotient << (62 - 2 * QuotientDigitBits)) | inexact);
    }
    // Packed by words: sign, exponent and the leading one add up in the high one.
    const uint32_t bitsLow = (high << 25) | (low >> 2);
    const uint32_t bitsHigh = static_cast<uint32_t>(sign >> 32) + (static_cast<uint32_t>(exponent) << 20) +
                              (1u << 20) + (high >> 7);
    uint64_t bits = (static_cast<uint64_t>(bitsHigh) << 32) | bitsLow;
    if ((low & 2) && (((low | bitsLow) & 1) || inexact)) ++bits;  // above the half, or a tie to even
    return Real{bits};
}

}  // namespace

Real RealFromUint64(uint64_t value) {
    if (value == 0) return Real{0};
    if (value & SignBit) return RoundPack(0, 0x43D, ShiftRightJam(value, 1));
    return NormRoundPack(0, 0x43C, value);
}

Real RealFromInt64(int64_t value) {
    const uint64_t sign = value < 0 ? SignBit : 0;
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (magnitude == 0) return Real{0};
    if (magnitude & SignBit) return RoundPack(sign, 0x43D, ShiftRightJam(magnitude, 1));
    return NormRoundPack(sign, 0x43C, magnitude);
}

Real RealFromUint32(uint32_t value) {
    if (value == 0) return Real{0};
    return NormRoundPack(0, 0x43C, value);  // exact: at most 32 bits
}

Real RealFromInt32(int32_t value) {
    if (value == 0) return Real{0};
    const uint64_t sign = value < 0 ? SignBit : 0;
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return NormRoundPack(sign, 0x43C, magnitude);
}

// Both operands are exact, so the one rounding of the division is the only
// one: the result is the correctly rounded ratio.
Real RealFromRatio(int32_t numerator, int32_t denominator) {
    return RealFromInt32(numerator) / RealFromInt32(denominator);
}

// Subtraction, the one the hot paths use (differences of time stamps), has
// both magnitude operations inlined; addition is a - (-b), which is the same
// value in every case but a NaN b, which comes back with its own sign.
Real operator-(Real a, Real b) {
    const uint64_t signA = a.bits & SignBit;
    if (signA == (b.bits & SignBit)) return SubtractMagnitudes(a.bits, b.bits, signA);
    return AddMagnitudes(a.bits, b.bits, signA);
}

Real operator+(Real a, Real b) {
    if (IsNaNBits(b.bits)) return PropagateNaN(a.bits, b.bits);
    return a - Real{b.bits ^ SignBit};
}

Real operator-(Real a) { return Real{a.bits ^ SignBit}; }

Real operator*(Real a, Real b) {
    const uint64_t sign = (a.bits ^ b.bits) & SignBit;
    int expA = ExponentOf(a.bits);
    int expB = ExponentOf(b.bits);
    uint64_t sigA = FractionOf(a.bits);
    uint64_t sigB = FractionOf(b.bits);
    if (expA == MaxExponent) {
        if (sigA || (expB == MaxExponent && sigB)) return PropagateNaN(a.bits, b.bits);
        if ((expB | sigB) == 0) return Real{DefaultNaNBits};  // inf * 0
        return Real{sign | InfinityBits};
    }
    if (expB == MaxExponent) {
        if (sigB) return PropagateNaN(a.bits, b.bits);
        if ((expA | sigA) == 0) return Real{DefaultNaNBits};  // 0 * inf
        return Real{sign | InfinityBits};
    }
    if (expA == 0) {
        if (sigA == 0) return Real{sign};
        NormalizeSubnormal(sigA, expA);
    }
    if (expB == 0) {
        if (sigB == 0) return Real{sign};
        NormalizeSubnormal(sigB, expB);
    }
    int expZ = expA + expB - 0x3FF;
    sigA = (sigA | HiddenBit) << 10;
    sigB = (sigB | HiddenBit) << 11;
    uint64_t sigZ = MultiplyHighJam(sigA, sigB);
    if (sigZ < 0x4000000000000000ull) {
        --expZ;
        sigZ <<= 1;
    }
    return RoundPack(sign, expZ, sigZ);
}

Real operator/(Real a, Real b) {
    const uint64_t sign = (a.bits ^ b.bits) & SignBit;
    int expA = ExponentOf(a.bits);
    int expB = ExponentOf(b.bits);
    uint64_t sigA = FractionOf(a.bits);
    uint64_t sigB = FractionOf(b.bits);
    if (!BothNormal(expA, expB)) {
        if (expA == MaxExponent) {
            if (sigA) return PropagateNaN(a.bits, b.bits);
            if (expB == MaxExponent) {
                if (sigB) return PropagateNaN(a.bits, b.bits);
                return Real{DefaultNaNBits};  // inf / inf
            }
            return Real{sign | InfinityBits};
        }
        if (expB == MaxExponent) {
            if (sigB) return PropagateNaN(a.bits, b.bits);
            return Real{sign};
        }
        if (expB == 0) {
            if (sigB == 0) {
                if ((expA | sigA) == 0) return Real{DefaultNaNBits};  // 0 / 0
                return Real{sign | InfinityBits};
            }
            NormalizeSubnormal(sigB, expB);
        }
        if (expA == 0) {
            if (sigA == 0) return Real{sign};
            NormalizeSubnormal(sigA, expA);
        }
    }
    int expZ = expA - expB + 0x3FE;
    sigA |= HiddenBit;
    sigB |= HiddenBit;
    if (sigA < sigB) {
        --expZ;
        sigA <<= 1;
    }
    // Now 1 <= sigA / sigB < 2: the quotient is 1 and two fraction digits of
    // QuotientDigitBits bits, then the remainder's sticky bit.
    const uint32_t reciprocal = ReciprocalBelow(static_cast<uint32_t>(sigB >> 21));
    uint64_t remainder = sigA - sigB;
    const uint32_t high = NextQuotientDigit(remainder, sigB, reciprocal);
    const uint32_t low = NextQuotientDigit(remainder, sigB, reciprocal);
    return PackQuotient(sign, expZ, high, low, remainder != 0);
}

// Comparisons of ordered values compare the bit patterns as unsigned
// numbers, reversed when both are negative; of two signs, the negative one is
// the smaller unless both are zeros.
namespace {
inline bool Unordered(Real a, Real b) { return IsNaNBits(a.bits) || IsNaNBits(b.bits); }
__attribute__((always_inline)) inline bool OrderedLess(uint64_t a, uint64_t b) {
    if ((a ^ b) & SignBit) return (a & SignBit) && ((a | b) & MagnitudeMask) != 0;
    return (a & SignBit) ? b < a : a < b;
}
}  // namespace

bool operator==(Real a, Real b) {
    if (Unordered(a, b)) return false;
    return a.bits == b.bits || ((a.bits | b.bits) & MagnitudeMask) == 0;
}
bool operator!=(Real a, Real b) { return !(a == b); }
bool operator<(Real a, Real b) { return !Unordered(a, b) && OrderedLess(a.bits, b.bits); }
bool operator<=(Real a, Real b) { return !Unordered(a, b) && !OrderedLess(b.bits, a.bits); }
bool operator>(Real a, Real b) { return !Unordered(a, b) && OrderedLess(b.bits, a.bits); }
bool operator>=(Real a, Real b) { return !Unordered(a, b) && !OrderedLess(a.bits, b.bits); }

Real RoundHalfAwayFromZero(Real value) {
    uint64_t bits = value.bits;
    const int exponent = ExponentOf(bits);
    if (exponent >= 0x433) {  // already whole (2^52 and up), inf or NaN
        if (IsNaNBits(bits)) bits |= QuietBit;
        return Real{bits};
    }
    if (exponent < 0x3FE) return Real{bits & SignBit};                          // below 0.5
    if (exponent == 0x3FE) return Real{(bits & SignBit) | 0x3FF0000000000000ull};  // [0.5, 1)
    // Add half a unit to the magnitude and drop the fraction bits; a carry
    // out of the fraction correctly moves the value up a binade.
    const uint64_t unit = static_cast<uint64_t>(1) << (0x433 - exponent);
    bits += unit >> 1;
    bits &= ~(unit - 1);
    return Real{bits};
}

int32_t TruncateToInt32(Real value) {
    const uint64_t bits = value.bits;
    if (IsNaNBits(bits)) return 0;
    const bool negative = (bits & SignBit) != 0;
    const int exponent = ExponentOf(bits);
    if (exponent < 0x3FF) return 0;
    if (exponent >= 0x3FF + 31) return negative ? INT32_MIN : INT32_MAX;
    const uint32_t magnitude = static_cast<uint32_t>((FractionOf(bits) | HiddenBit) >> (0x433 - exponent));
    return negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
}

int64_t RoundToInt64(Real value) {
    const uint64_t bits = value.bits;
    if (IsNaNBits(bits)) return 0;
    const bool negative = (bits & SignBit) != 0;
    const int exponent = ExponentOf(bits);
    if (exponent < 0x3FE) return 0;
    if (exponent >= 0x3FF + 63) return negative ? INT64_MIN : INT64_MAX;
    const uint64_t sig = FractionOf(bits) | HiddenBit;
    uint64_t magnitude;
    if (exponent >= 0x433) {
        magnitude = sig << (exponent - 0x433);
    } else {
        const int shift = 0x433 - exponent;
        magnitude = (sig + (static_cast<uint64_t>(1) << (shift - 1))) >> shift;
    }
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Decimal text. The value is m * 2^e exactly; the whole part and the
// fraction are expanded with a small multi-word integer (32-bit words,
// enough for the largest whole part, 2^1024, and the longest fraction,
// 1074 bits), so every digit is exact. Only 32-bit divisions are used.
//
// The sign follows the sign bit, as C's printf does: a negative value that
// rounds to zero prints as "-0.000", and so does -0.0. Infinities print as "inf"/"-inf", NaN as
// "nan". A value whose text needs more than capacity - 1 characters prints
// as `width` asterisks (capacity - 1 of them when width is 0 or larger), so a
// cut-off number is never mistaken for a smaller one.
namespace {

const int TextWords = 34;

// Divides the whole number in words[0..count) by 10000 and returns the
// remainder; count drops when the top word becomes 0.
uint32_t DivideBy10000(uint32_t* words, int& count) {
    uint32_t remainder = 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint32_t word = words[i];
        const uint32_t high = (remainder << 16) | (word >> 16);
        const uint32_t highQuotient = high / 10000;
        remainder = high - highQuotient * 10000;
        const uint32_t low = (remainder << 16) | (word & 0xFFFF);
        const uint32_t lowQuotient = low / 10000;
        remainder = low - lowQuotient * 10000;
        words[i] = (highQuotient << 16) | lowQuotient;
    }
    while (count > 0 && words[count - 1] == 0) --count;
    return remainder;
}

// Stores `value` shifted left by `shift` bits into words (which must be
// zero there), for shift >= 0.
void PlaceShifted(uint32_t* words, int wordCount, uint64_t value, int shift) {
    const int first = shift / 32;
    const int offset = shift % 32;
    const uint64_t low = value << offset;
    const uint32_t parts[3] = {
        static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
        offset ? static_cast<uint32_t>(value >> (64 - offset)) : 0u};
    for (int i = 0; i < 3; ++i) {
        if (first + i < wordCount) words[first + i] = parts[i];
    }
}

void FillStars(char* text, uint16_t room, uint8_t width) {
    uint16_t count = width;
    if (count == 0 || count > room) count = room;
    for (uint16_t i = 0; i < count; ++i) text[i] = '*';
    text[count] = 0;
}

// The text being built at the left of the buffer; once a character does not
// fit, nothing more is written and the whole text becomes asterisks.
struct FixedText {
    char* text;
    uint16_t room;    // characters before the terminating zero
    uint16_t length;
    bool full;
};

void Put(FixedText& out, char character) {
    if (out.full || out.length >= out.room) {
        out.full = true;
        return;
    }
    out.text[out.length++] = character;
}

// "inf" after the sign, or "nan" in place of it.
void PutSpecial(FixedText& out, uint64_t sig) {
    if (sig) out.length = 0;
    for (const char* word = sig ? "nan" : "inf"; *word; ++word) Put(out, *word);
}

// The whole part of sig * 2^shift, without leading zeros; words are zero
// on entry.
void PutWholePart(FixedText& out, uint32_t* words, uint64_t sig, int shift) {
    int count;
    if (shift >= 0) {
        count = (shift + 53 + 31) / 32;
        PlaceShifted(words, count, sig, shift);
    } else {
        const uint64_t whole = -shift < 64 ? sig >> -shift : 0;
        words[0] = static_cast<uint32_t>(whole);
        words[1] = static_cast<uint32_t>(whole >> 32);
        count = 2;
    }
    while (count > 0 && words[count - 1] == 0) --count;
    // Four digits per pass, lowest first, then reversed.
    const uint16_t start = out.length;
    do {
        uint32_t group = DivideBy10000(words, count);
        for (int digit = 0; digit < 4; ++digit) {
            if (count == 0 && group == 0 && digit > 0) break;  // no leading zeros
            Put(out, static_cast<char>('0' + group % 10));
            group /= 10;
        }
    } while (count > 0);
    if (out.full) return;
    for (uint16_t i = start, j = out.length - 1; i < j; ++i, --j) {
        const char swap = out.text[i];
        out.text[i] = out.text[j];
        out.text[j] = swap;
    }
}

// The point and `decimals` digits of the fraction of sig * 2^shift. True when
// what is left is at least one half.
bool PutFraction(FixedText& out, uint32_t* words, uint64_t sig, int shift, uint8_t decimals) {
    // words[0..count) hold the fraction with the binary point above the top
    // word, so each multiplication by 10 carries out one digit.
    int count = 0;
    if (shift < 0) {
        const int fractionBits = -shift;
        count = (fractionBits + 31) / 32;
        for (int i = 0; i < count; ++i) words[i] = 0;
        const uint64_t fraction =
            fractionBits < 64 ? sig & ((static_cast<uint64_t>(1) << fractionBits) - 1) : sig;
        PlaceShifted(words, count, fraction, count * 32 - fractionBits);
    }
    if (decimals > 0) Put(out, '.');
    int lowest = 0;  // words below this one are zero
    for (uint8_t d = 0; d < decimals; ++d) {
        while (lowest < count && words[lowest] == 0) ++lowest;
        uint32_t carry = 0;
        for (int i = lowest; i < count; ++i) {
            const uint64_t product = static_cast<uint64_t>(words[i]) * 10 + carry;
            words[i] = static_cast<uint32_t>(product);
            carry = static_cast<uint32_t>(product >> 32);
        }
        Put(out, static_cast<char>('0' + carry));
    }
    // The rest is at least one half exactly when its top bit is set.
    return count > 0 && (words[count - 1] & 0x80000000u) != 0;
}

// Adds one in the last digit of the number that starts at `start`, carrying
// over the point; 9.99 becomes 10.00.
void RoundUp(FixedText& out, uint16_t start) {
    uint16_t i = out.length;
    while (i > start) {
        --i;
        if (out.text[i] == '.') continue;
        if (out.text[i] != '9') {
            ++out.text[i];
            return;
        }
        out.text[i] = '0';
    }
    // Every digit was a 9: one more digit in front.
    if (out.length >= out.room) {
        out.full = true;
        return;
    }
    for (uint16_t j = out.length; j > start; --j) out.text[j] = out.text[j - 1];
    out.text[start] = '1';
    ++out.length;
}

// Moves the text right within `width` characters (wider when longer) and
// ends it.
void AlignRight(FixedText& out, uint8_t width) {
    const uint16_t field = out.length < width ? width : out.length;
    if (field > out.room) {
        out.full = true;
        return;
    }
    const uint16_t pad = field - out.length;
    if (pad) {
        for (uint16_t i = out.length; i > 0; --i) out.text[i - 1 + pad] = out.text[i - 1];
        for (uint16_t i = 0; i < pad; ++i) out.text[i] = ' ';
    }
    out.text[field] = 0;
}

}  // namespace

void RealToFixedText(Real value, uint8_t decimals, uint8_t width, char* text, uint16_t capacity) {
    if (capacity == 0) return;
    FixedText out{text, static_cast<uint16_t>(capacity - 1), 0, false};
    const uint64_t bits = value.bits;
    int exponent = ExponentOf(bits);
    uint64_t sig = FractionOf(bits);
    if ((bits & SignBit) != 0) Put(out, '-');
    if (exponent == MaxExponent) {
        PutSpecial(out, sig);
    } else {
        if (exponent) sig |= HiddenBit; else exponent = 1;
        const int shift = exponent - 0x433;  // value = sig * 2^shift
        uint32_t words[TextWords];
        for (int i = 0; i < TextWords; ++i) words[i] = 0;
        const uint16_t wholeStart = out.length;
        PutWholePart(out, words, sig, shift);
        // Halves go away from zero.
        if (PutFraction(out, words, sig, shift, decimals) && !out.full) RoundUp(out, wholeStart);
    }
    if (!out.full) AlignRight(out, width);
    if (out.full) FillStars(text, out.room, width);
}
