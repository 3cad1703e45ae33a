// Integer-only binary64. Before rounding, every arithmetic result and every
// conversion from an integer is a sign, an exponent and a 64-bit significand
// (not 0) standing for sig * 2^(exponent - 1023 - 62): the exponent is the
// biased one when the leading one is at bit 62. RoundPack is the one place
// that turns such a triple into the nearest representable value (ties to
// even), underflow and overflow included.
//
// The 16-bit build spends several instructions on every 64-bit step and many
// on a variable shift, so RoundPack, the alignment shift and the unusual
// operands of multiplication and division each live in one out-of-line
// routine. Only what code forming runs for every change stays on the spot:
// the Real of a time stamp in the binade of the one before (CountBinade),
// the difference of two nearby times, which is exact, and the unpacking of a
// normal dividend and the rounding of its quotient by a divisor unpacked
// once (RealDivisor).
//
// No operation uses a 64-bit division (on the 16-bit build that is a library
// call) and the arithmetic has no loops but the fixed word loops of
// multiplication and division's digit fix-up, which runs at most once a
// digit. tools/real-bench measures the operations
// (RLBENCH.EXE for the DOS build).
#include "platform/real.h"

#include "platform/transient.h"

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

// The result of an operation with a NaN operand: that NaN (the first one
// when both are), made quiet.
__attribute__((noinline)) Real PropagateNaN(uint64_t a, uint64_t b) {
    return Real{(IsNaNBits(a) ? a : b) | QuietBit};
}

// Shift right by `count` (1 or more), keeping any lost one bits as a one in
// bit 0 so that rounding still sees the value is above the cut.
__attribute__((noinline)) uint64_t ShiftRightJam(uint64_t value, int count) {
    if (count > 63) return value != 0;
    uint64_t shifted = value >> count;
    if (value << (64 - count)) shifted |= 1;
    return shifted;
}

// The nearest representable value to sig * 2^(exponent - 1023 - 62) with the
// given sign, for sig not 0. The significand is moved up until its leading
// one is at bit 63; then `exponent` is the exponent field less one, the one
// that adding the rounded significand (leading one at bit 52) brings in. A
// round-up that carries out of the significand so moves the value to the
// next binade, from the largest subnormal to the smallest normal, and from
// the top binade to infinity, for free.
__attribute__((noinline)) Real RoundPack(uint64_t sign, int exponent, uint64_t sig) {
    const int shift = __builtin_clzll(sig);
    sig <<= shift;
    exponent -= shift;
    if (exponent >= MaxExponent - 1) return Real{sign | InfinityBits};
    if (exponent < 0) {
        // Underflow: denormalize first, then round once.
        sig = ShiftRightJam(sig, -exponent);
        exponent = 0;
    }
    uint64_t rounded = sig >> 11;
    const uint32_t rest = static_cast<uint32_t>(sig) & 0x7FF;
    if (rest > 0x400 || (rest == 0x400 && (rounded & 1))) ++rounded;  // above the half, or a tie to even
    return Real{sign + (static_cast<uint64_t>(exponent) << 52) + rounded};
}

// sig * 2^(exponent - 1023 - 52) with the given sign, for sig not 0 and
// below 2^53: exact, only normalization is left (a result below the normal
// range stays subnormal).
__attribute__((always_inline)) inline Real PackExact(uint64_t sign, int exponent, uint64_t sig) {
    int shift = __builtin_clzll(sig) - 11;
    if (shift >= exponent) shift = exponent - 1;
    return Real{sign + (static_cast<uint64_t>(exponent - 1 - shift) << 52) + (sig << shift)};
}

// A finite operand's exponent, with its significand (leading one at bit 52)
// in `sig`; a subnormal comes normalized, with an exponent below 1.
__attribute__((noinline)) int Unpack(uint64_t bits, uint64_t& sig) {
    const int exponent = ExponentOf(bits);
    sig = FractionOf(bits);
    if (exponent) {
        sig |= HiddenBit;
        return exponent;
    }
    const int shift = __builtin_clzll(sig) - 11;  // not 0: a subnormal's exponent is 1
    sig <<= shift;
    return 1 - shift;
}

// An operand of a sum, its significand moved up to bit 62 and its exponent
// in `exponent`. Subnormals (and zeros) stay as they are, with the exponent
// 1 and no leading one: the sum needs no normalized operands.
__attribute__((always_inline)) inline uint64_t SumSignificand(uint64_t bits, int& exponent) {
    exponent = ExponentOf(bits);
    uint64_t sig = FractionOf(bits);
    if (exponent) sig |= HiddenBit; else exponent = 1;
    return sig << 10;
}

// x - y. Subtraction is the one the hot paths use (differences of time
// stamps); addition is a - (-b), with a NaN b returned as it is.
__attribute__((always_inline)) inline Real Difference(const uint64_t x, const uint64_t y) {
    // The usual difference of nearby times: one sign and one exponent field,
    // so the difference of the bit patterns is that of the significands, and
    // it is exact (x - x is +0 when rounding to nearest).
    if (((x ^ y) >> 52) == 0) {
        int exponent = ExponentOf(x);
        if (exponent != MaxExponent) {
            if (exponent == 0) exponent = 1;  // subnormals: no leading one
            uint64_t sign = x & SignBit;
            uint64_t sig = x - y;
            if (x < y) {
                sig = y - x;
                sign ^= SignBit;
            }
            if (sig == 0) return Real{0};
            return PackExact(sign, exponent, sig);
        }
    }
    uint64_t a = x;
    uint64_t b = y ^ SignBit;
    if ((a & MagnitudeMask) < (b & MagnitudeMask)) {
        a = b;
        b = x;
    }
    // From here |a| >= |b|: the result has a's sign unless it is 0, and b is
    // infinite or NaN only when a is: a NaN operand makes a NaN.
    if (ExponentOf(a) == MaxExponent) {
        if (IsNaNBits(a)) return PropagateNaN(x, y);
        if ((a ^ b) == SignBit) return Real{DefaultNaNBits};  // inf - inf
        return Real{a};
    }
    int exponent, expB;
    const uint64_t sigA = SumSignificand(a, exponent);
    uint64_t sigB = SumSignificand(b, expB);
    // The alignment keeps a one bit for whatever is shifted out; when that
    // happens b is at most a quarter of a, so the difference loses at most
    // two bits at the top and the stray bit stays below the rounding bit.
    if (exponent != expB) sigB = ShiftRightJam(sigB, exponent - expB);
    const uint64_t sig = ((a ^ b) & SignBit) ? sigA - sigB : sigA + sigB;
    // Only two zeros of one sign sum to 0.
    if (sig == 0) return Real{a};
    return RoundPack(a & SignBit, exponent, sig);
}

// Two finite operands of * or /, unpacked.
struct Factors {
    uint64_t sigA, sigB;
    int expA, expB;
};

inline bool BothNormal(const Factors& f) {
    return static_cast<unsigned>(f.expA - 1) < MaxExponent - 1 && static_cast<unsigned>(f.expB - 1) < MaxExponent - 1;
}

// What UnpackFactors gives when both operands are unpacked: no result of a
// special case has these bits.
const uint64_t Unpacked = 1;

// An operand's kind for the special cases of * and /.
enum Kind { Zero, Finite, Infinite, NaN };

__attribute__((noinline)) Kind KindOf(uint64_t bits) {
    const uint64_t magnitude = bits & MagnitudeMask;
    if (magnitude == 0) return Zero;
    if (magnitude < InfinityBits) return Finite;
    return magnitude == InfinityBits ? Infinite : NaN;
}

// The operands of a * b, or of a / b with `divide`, unpacked; the result
// instead when one is NaN, zero or infinite. Dividing by 0 is like
// multiplying by infinity and dividing by infinity like multiplying by 0, so
// one table serves both.
__attribute__((noinline)) uint64_t UnpackAnyFactors(uint64_t a, uint64_t b, bool divide, Factors& factors) {
    const Kind kindA = KindOf(a);
    Kind kindB = KindOf(b);
    if (kindA == NaN || kindB == NaN) return PropagateNaN(a, b).bits;
    if (divide && kindB != Finite) kindB = kindB == Zero ? Infinite : Zero;
    const uint64_t sign = (a ^ b) & SignBit;
    const bool infinite = kindA == Infinite || kindB == Infinite;
    if (kindA == Zero || kindB == Zero) return infinite ? DefaultNaNBits : sign;  // 0 * inf, 0 / 0
    if (infinite) return sign | InfinityBits;
    factors.expA = Unpack(a, factors.sigA);
    factors.expB = Unpack(b, factors.sigB);
    return Unpacked;
}

// The same, with the usual two normal operands unpacked on the spot (keeping
// the deepest calls, and the stack they take, for the unusual ones).
__attribute__((always_inline)) inline uint64_t UnpackFactors(uint64_t a, uint64_t b, bool divide, Factors& f) {
    f.expA = ExponentOf(a);
    f.expB = ExponentOf(b);
    f.sigA = FractionOf(a) | HiddenBit;
    f.sigB = FractionOf(b) | HiddenBit;
    if (BothNormal(f)) return Unpacked;
    return UnpackAnyFactors(a, b, divide, f);
}

// The high 64 bits of a * b, with a one in bit 0 when the low half is not 0:
// schoolbook over 32-bit words, lowest first.
uint64_t MultiplyHighJam(uint64_t a, uint64_t b) {
    const uint32_t x[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)};
    const uint32_t y[2] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
    uint32_t product[4] = {};
    for (int i = 0; i < 2; ++i) {
        uint32_t carry = 0;
        for (int j = 0; j < 2; ++j) {
            const uint64_t sum = static_cast<uint64_t>(x[i]) * y[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = static_cast<uint32_t>(sum >> 32);
        }
        product[i + 2] = carry;
    }
    const uint64_t high = (static_cast<uint64_t>(product[3]) << 32) | product[2];
    return high | ((product[0] | product[1]) != 0);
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

// An integer of the given sign (the top word of the sign bit); one of up to
// 53 bits, time stamps among them, is exact: its leading one moved to the
// hidden bit, the exponent field is what is left of the shift. The arguments
// travel in registers.
__attribute__((noinline)) Real RealFromMagnitude(uint64_t magnitude, uint32_t signHigh) {
    if (static_cast<uint32_t>(magnitude >> 32) > 0x1FFFFF) {
        return RoundPack(static_cast<uint64_t>(signHigh) << 32, 0x3FF + 62, magnitude);
    }
    if (magnitude == 0) return Real{0};
    const int shift = __builtin_clzll(magnitude) - 11;
    return Real{(magnitude << shift) + (static_cast<uint64_t>(signHigh + ((0x3FF + 51 - shift) << 20)) << 32)};
}

__attribute__((always_inline)) inline Real RealFromSigned(int64_t value) {
    if (value < 0) return RealFromMagnitude(0 - static_cast<uint64_t>(value), 0x80000000u);
    return RealFromMagnitude(static_cast<uint64_t>(value), 0);
}
}  // namespace

// Time stamps are whole 64-bit counts; only start-up converts 32-bit values
// (frequencies and the capture's time-out ratios).
Real RealFromUint64(uint64_t value) { return RealFromMagnitude(value, 0); }
Real RealFromInt64(int64_t value) { return RealFromSigned(value); }
TRANSIENT_CODE Real RealFromUint32(uint32_t value) { return RealFromMagnitude(value, 0); }
TRANSIENT_CODE Real RealFromInt32(int32_t value) { return RealFromSigned(value); }

// The binade is kept for counts of 1 to 53 bits, whose Reals are exact.
Real RealFromCountInNewBinade(int64_t count, CountBinade& binade) {
    const uint64_t value = static_cast<uint64_t>(count);
    binade.low = 0;
    if (value - 1 < FractionMask + HiddenBit) {
        const int top = 63 - __builtin_clzll(value);
        binade.low = uint64_t{1} << top;
        binade.exponentBits = static_cast<uint64_t>(0x3FE + top) << 52;
        binade.shift = 52 - top;
    }
    return RealFromInt64(count);
}

// Both operands are exact, so the one rounding of the division is the only
// one: the result is the correctly rounded ratio. Only start-up needs it.
TRANSIENT_CODE Real RealFromRatio(int32_t numerator, int32_t denominator) {
    return RealFromInt32(numerator) / RealFromInt32(denominator);
}

Real operator-(Real a, Real b) { return Difference(a.bits, b.bits); }

Real operator+(Real a, Real b) { return a - Real{IsNaNBits(b.bits) ? b.bits : b.bits ^ SignBit}; }

Real operator-(Real a) { return Real{a.bits ^ SignBit}; }

Real operator*(Real a, Real b) {
    Factors f;
    const uint64_t special = UnpackFactors(a.bits, b.bits, false, f);
    if (special != Unpacked) return Real{special};
    // The significands moved up to bits 62 and 63 give a product with its
    // leading one at bit 125 or 126: the high half keeps 62 or 63 bits.
    const uint64_t product = MultiplyHighJam(f.sigA << 10, f.sigB << 11);
    return RoundPack((a.bits ^ b.bits) & SignBit, f.expA + f.expB - 0x3FE, product);
}

void PrepareDivisor(RealDivisor& divisor, Real value) {
    divisor.bits = value.bits;
    divisor.sig = 0;
    const uint64_t magnitude = value.bits & MagnitudeMask;
    if (magnitude == 0 || magnitude >= InfinityBits) return;
    divisor.exponent = Unpack(value.bits, divisor.sig);
    divisor.reciprocal = ReciprocalBelow(static_cast<uint32_t>(divisor.sig >> 21));
}

Real operator/(Real a, Real b) {
    RealDivisor divisor;
    PrepareDivisor(divisor, b);
    return Divide(a, divisor);
}

Real Divide(Real a, const RealDivisor& divisor) {
    int expA = ExponentOf(a.bits);
    uint64_t sigA = FractionOf(a.bits) | HiddenBit;
    if (divisor.sig == 0 || static_cast<unsigned>(expA - 1) >= MaxExponent - 1) {
        // A special result, or a subnormal dividend normalized.
        Factors f;
        const uint64_t special = UnpackAnyFactors(a.bits, divisor.bits, true, f);
        if (special != Unpacked) return Real{special};
        expA = f.expA;
        sigA = f.sigA;
    }
    const uint64_t sigB = divisor.sig;
    int exponent = expA - divisor.exponent + 0x3FF + 8;  // the quotient's leading one is at bit 54
    if (sigA < sigB) {
        --exponent;
        sigA <<= 1;
    }
    // Now 1 <= sigA / sigB < 2: the quotient is 1 and two fraction digits of
    // QuotientDigitBits bits, then the remainder's sticky bit.
    const uint32_t reciprocal = divisor.reciprocal;
    uint64_t remainder = sigA - sigB;
    const uint32_t high = NextQuotientDigit(remainder, sigB, reciprocal);
    const uint32_t low = NextQuotientDigit(remainder, sigB, reciprocal);
    const uint64_t quotient = (static_cast<uint64_t>((1u << QuotientDigitBits) | high) << QuotientDigitBits) | low;
    const uint64_t sign = (a.bits ^ divisor.bits) & SignBit;
    const bool inexact = remainder != 0;
    // The usual quotient, far from both ends of the range, is rounded here:
    // the significand is its top 53 bits, then come the rounding bit and
    // the first sticky bit.
    const int field = exponent - 9;
    if (static_cast<unsigned>(field) < MaxExponent - 1) {
        uint64_t bits = sign + (static_cast<uint64_t>(field) << 52) + (quotient >> 2);
        const uint32_t last = static_cast<uint32_t>(quotient);
        if ((last & 2) && ((last & 5) || inexact)) ++bits;  // above the half, or a tie to even
        return Real{bits};
    }
    return RoundPack(sign, exponent, quotient | inexact);
}

// Two values of one sign are in the order of their magnitudes, reversed
// when both are negative; of two signs, the negative one is the smaller
// unless both are zeros.
int CompareReals(Real a, Real b) {
    const uint64_t magnitudeA = a.bits & MagnitudeMask;
    const uint64_t magnitudeB = b.bits & MagnitudeMask;
    if (magnitudeA > InfinityBits || magnitudeB > InfinityBits) return kRealsUnordered;
    const int side = (a.bits & SignBit) ? -1 : 1;  // a's side of zero
    if ((a.bits ^ b.bits) & SignBit) return (magnitudeA | magnitudeB) ? side : 0;
    if (magnitudeA < magnitudeB) return -side;
    return magnitudeA == magnitudeB ? 0 : side;
}
// Only start-up rounds to a whole Real (the capture's limits).
TRANSIENT_CODE Real RoundHalfAwayFromZero(Real value) {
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

// Only start-up needs it (the capture's time-outs).
TRANSIENT_CODE int32_t TruncateToInt32(Real value) {
    const uint64_t bits = value.bits;
    if (IsNaNBits(bits)) return 0;
    const bool negative = (bits & SignBit) != 0;
    const int exponent = ExponentOf(bits);
    if (exponent < 0x3FF) return 0;
    if (exponent >= 0x3FF + 31) return negative ? INT32_MIN : INT32_MAX;
    const uint32_t magnitude = static_cast<uint32_t>((FractionOf(bits) | HiddenBit) >> (0x433 - exponent));
    return negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
}

ROBUST_FORMER_CODE int64_t RoundToInt64(Real value) {
    const uint64_t bits = value.bits;
    const bool negative = (bits & SignBit) != 0;
    const int exponent = ExponentOf(bits);
    if (exponent < 0x3FE) return 0;
    if (exponent >= 0x3FF + 63) {
        if (IsNaNBits(bits)) return 0;
        return negative ? INT64_MIN : INT64_MAX;
    }
    // The magnitude times two, rounded down (the significand's leading one
    // moved to bit 63 stands for 2^(exponent - 1023)), then the half bit
    // rounds away from zero.
    const uint64_t twice = ((FractionOf(bits) | HiddenBit) << 11) >> (0x3FF + 62 - exponent);
    const uint64_t magnitude = (twice >> 1) + (twice & 1);
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Decimal text. The value is sig * 2^shift exactly; it is laid out as a
// fixed-point number in 32-bit words, with the binary point at a word
// boundary: enough words for the longest fraction (1074 bits) below a whole
// part under 2^53, or for the largest whole part (below 2^1024). Dividing the
// whole words by 10 gives the digits of the whole part, lowest first;
// multiplying the fraction words by 10 carries out the fraction's digits.
// Every digit is exact, and only 32-bit divisions are used. Only the
// service log prints values, so these helpers go with its code.
//
// The sign follows the sign bit, as C's printf does: a negative value that
// rounds to zero prints as "-0.000", and so does -0.0. Infinities print as
// "inf"/"-inf", NaN as "nan". A value whose text needs more than
// capacity - 1 characters prints as `width` asterisks (capacity - 1 of them
// when width is 0 or larger), so a cut-off number is never mistaken for a
// smaller one.
namespace {

const int TextWords = 36;

// words[0..count) divided by divisor (at most 2^16) in place; the remainder.
SERVICE_LOG_CODE uint32_t DivideWords(uint32_t* words, int count, uint32_t divisor) {
    uint32_t remainder = 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint32_t high = (remainder << 16) | (words[i] >> 16);
        const uint32_t low = ((high % divisor) << 16) | (words[i] & 0xFFFF);
        words[i] = ((high / divisor) << 16) | (low / divisor);
        remainder = low % divisor;
    }
    return remainder;
}

// words[0..count) times 10 in place; the carry out of the top word.
SERVICE_LOG_CODE uint32_t MultiplyWordsBy10(uint32_t* words, int count) {
    uint32_t carry = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t product = static_cast<uint64_t>(words[i]) * 10 + carry;
        words[i] = static_cast<uint32_t>(product);
        carry = static_cast<uint32_t>(product >> 32);
    }
    return carry;
}

// The text being built at the left of the buffer; once a character does not
// fit, nothing more is written and the whole text becomes asterisks.
struct FixedText {
    char* text;
    uint16_t room;  // characters before the terminating zero
    uint16_t length;
    bool full;
};

SERVICE_LOG_CODE void Put(FixedText& out, char character) {
    if (out.full || out.length >= out.room) {
        out.full = true;
        return;
    }
    out.text[out.length++] = character;
}

// Moves text[from..length) `count` characters right, fills the gap with
// `fill`; full instead when that does not fit.
SERVICE_LOG_CODE void OpenGap(FixedText& out, uint16_t from, uint16_t count, char fill) {
    if (out.length + count > out.room) {
        out.full = true;
        return;
    }
    for (uint16_t i = out.length; i > from; --i) out.text[i - 1 + count] = out.text[i - 1];
    for (uint16_t i = 0; i < count; ++i) out.text[from + i] = fill;
    out.length += count;
}

// The whole part of the number in words[0..count), without leading zeros.
SERVICE_LOG_CODE void PutWholePart(FixedText& out, uint32_t* words, int count) {
    const uint16_t start = out.length;
    do {
        Put(out, static_cast<char>('0' + DivideWords(words, count, 10)));
        while (count > 0 && words[count - 1] == 0) --count;
    } while (count > 0);
    if (out.full) return;
    for (uint16_t i = start, j = out.length - 1; i < j; ++i, --j) {
        const char swap = out.text[i];
        out.text[i] = out.text[j];
        out.text[j] = swap;
    }
}

// Adds one in the last digit of the number that starts at `start`, carrying
// over the point; 9.99 becomes 10.00.
SERVICE_LOG_CODE void RoundUp(FixedText& out, uint16_t start) {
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
    OpenGap(out, start, 1, '1');  // every digit was a 9: one more in front
}

}  // namespace

SERVICE_LOG_CODE void RealToFixedText(Real value, uint8_t decimals, uint8_t width, char* text, uint16_t capacity) {
    if (capacity == 0) return;
    FixedText out{text, static_cast<uint16_t>(capacity - 1), 0, false};
    const uint64_t bits = value.bits;
    int exponent = ExponentOf(bits);
    uint64_t sig = FractionOf(bits);
    if ((bits & SignBit) != 0) Put(out, '-');
    if (exponent == MaxExponent) {
        if (sig) out.length = 0;  // "nan" in place of the sign
        for (const char* word = sig ? "nan" : "inf"; *word; ++word) Put(out, *word);
    } else {
        if (exponent) sig |= HiddenBit; else exponent = 1;
        const int shift = exponent - 0x433;  // value = sig * 2^shift
        uint32_t words[TextWords] = {};
        const int fractionWords = shift < 0 ? (31 - shift) / 32 : 0;
        // sig's bits, lowest first, from the bit of 2^shift on.
        for (int position = shift + 32 * fractionWords; sig != 0; sig >>= 1, ++position) {
            if (sig & 1) words[static_cast<unsigned>(position) / 32] |= 1u << (position & 31);
        }
        const uint16_t wholeStart = out.length;
        PutWholePart(out, words + fractionWords, TextWords - fractionWords);
        if (decimals > 0) Put(out, '.');
        for (uint8_t d = 0; d < decimals; ++d) {
            Put(out, static_cast<char>('0' + MultiplyWordsBy10(words, fractionWords)));
        }
        // Halves go away from zero: the rest is at least one half exactly
        // when its top bit is set.
        if (fractionWords > 0 && (words[fractionWords - 1] & 0x80000000u) && !out.full) RoundUp(out, wholeStart);
    }
    // Right-aligned in `width` characters, wider when longer.
    if (!out.full && out.length < width) OpenGap(out, 0, width - out.length, ' ');
    if (out.full) {
        uint16_t count = width;
        if (count == 0 || count > out.room) count = out.room;
        for (uint16_t i = 0; i < count; ++i) text[i] = '*';
        out.length = count;
    }
    text[out.length] = 0;
}
