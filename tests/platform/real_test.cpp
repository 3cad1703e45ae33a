// Real against the host's IEEE double, bit for bit.
#include "platform/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double DoubleOf(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Real R(double value) { return RealFromBits(BitsOf(value)); }

bool Same(Real actual, double expected, bool exactNaN = false) {
    if (std::isnan(expected) && !exactNaN) return std::isnan(DoubleOf(actual.bits));
    return actual.bits == BitsOf(expected);
}

std::string Hex(uint64_t bits) {
    char text[64];
    std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(bits), DoubleOf(bits));
    return text;
}

// Checks every binary operation and comparison of one operand pair; reports
// only the first few mismatches so a broken build does not flood the log.
class OperationChecker {
public:
    void Check(uint64_t a, uint64_t b) {
        const double x = DoubleOf(a);
        const double y = DoubleOf(b);
        const Real p = RealFromBits(a);
        const Real q = RealFromBits(b);
        // One NaN operand comes back quiet, bit for bit, as the host's does;
        // which of two comes back, and the bits of a NaN made from numbers,
        // are left open.
        const bool oneNaN = std::isnan(x) != std::isnan(y);
        Expect(Same(p + q, x + y, oneNaN), "+", a, b);
        Expect(Same(p - q, x - y, oneNaN), "-", a, b);
        Expect(Same(p * q, x * y, oneNaN), "*", a, b);
        Expect(Same(p / q, x / y, oneNaN), "/", a, b);
        Expect((p == q) == (x == y), "==", a, b);
        Expect((p != q) == (x != y), "!=", a, b);
        Expect((p < q) == (x < y), "<", a, b);
        Expect((p <= q) == (x <= y), "<=", a, b);
        Expect((p > q) == (x > y), ">", a, b);
        Expect((p >= q) == (x >= y), ">=", a, b);
    }
    void CheckBothOrders(uint64_t a, uint64_t b) {
        Check(a, b);
        Check(b, a);
    }
    int failures = 0;

private:
    void Expect(bool ok, const char* operation, uint64_t a, uint64_t b) {
        if (ok) return;
        if (++failures <= 10) ADD_FAILURE() << Hex(a) << " " << operation << " " << Hex(b);
    }
};

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double MinSubnormal = std::numeric_limits<double>::denorm_min();
const double MinNormal = std::numeric_limits<double>::min();
const double MaxFinite = std::numeric_limits<double>::max();
const double MaxSubnormal = DoubleOf(0x000FFFFFFFFFFFFFull);
const double Epsilon = std::numeric_limits<double>::epsilon();  // 2^-52

TEST(RealArithmetic, EdgeCasesMatchDouble) {
    const double values[] = {
        0.0, -0.0, MinSubnormal, -MinSubnormal, 2 * MinSubnormal, 3 * MinSubnormal, MaxSubnormal,
        -MaxSubnormal, MinNormal, -MinNormal, MinNormal + MinSubnormal, MaxFinite, -MaxFinite,
        DoubleOf(0x7FEFFFFFFFFFFFFEull), Inf, -Inf, NaN, -NaN, 1.0, -1.0, 0.5, 1.5, 2.0, 3.0,
        1 + Epsilon, 1 - Epsilon / 2, 1 + 2 * Epsilon, 1 + Epsilon / 2, 1 + 1.5 * Epsilon,
        1 + std::ldexp(1.0, -26), 1 + std::ldexp(1.0, -27), 1 + std::ldexp(1.0, -26) + std::ldexp(1.0, -27),
        std::ldexp(1.0, 53), std::ldexp(1.0, 53) + 2, std::ldexp(1.0, 1023), std::ldexp(1.0, -1022),
        std::ldexp(1.0, -1023), std::ldexp(1.0, -1074), std::ldexp(1.0, 970), std::ldexp(1.0, 971),
        std::ldexp(1.0, 512), std::ldexp(1.0, -537), std::ldexp(1.5, -1074 + 52), 0.1, 1.0 / 3,
        1e-300, 1e300, 1193180.0, 8192.0, 0.03, 0.0128, 1e-6, 1e9, -7.25, 65536.0, 4294967296.0,
        std::ldexp(1.0, 63), std::ldexp(1.0, 64),
    };
    OperationChecker checker;
    for (double x : values) {
        for (double y : values) checker.Check(BitsOf(x), BitsOf(y));
    }
    EXPECT_EQ(checker.failures, 0);
}

TEST(RealArithmetic, RoundingTiesAndLimits) {
    struct Case {
        double result;  // computed by the host's hardware
        Real real;
        const char* what;
    };
    const Case cases[] = {
        {1 + Epsilon / 2, R(1.0) + R(Epsilon / 2), "add tie to even, down"},
        {(1 + Epsilon) + Epsilon / 2, R(1 + Epsilon) + R(Epsilon / 2), "add tie to even, up"},
        {(1 + std::ldexp(1.0, -27)) * (1 + std::ldexp(1.0, -26)),
         R(1 + std::ldexp(1.0, -27)) * R(1 + std::ldexp(1.0, -26)), "multiply tie, down"},
        {(1 + Epsilon) * 1.5, R(1 + Epsilon) * R(1.5), "multiply tie, up"},
        {MaxFinite * 2, R(MaxFinite) * R(2.0), "overflow to infinity"},
        {MaxFinite + std::ldexp(1.0, 970), R(MaxFinite) + R(std::ldexp(1.0, 970)), "tie at the top overflows"},
        {MinSubnormal * 0.5, R(MinSubnormal) * R(0.5), "half the smallest subnormal: tie to zero"},
        {MinSubnormal * 1.5, R(MinSubnormal) * R(1.5), "1.5 units rounds to 2"},
        {MinNormal - MinSubnormal, R(MinNormal) - R(MinSubnormal), "largest subnormal"},
        {MinNormal / 3, R(MinNormal) / R(3.0), "divide into the subnormals"},
        {MinSubnormal / 2, R(MinSubnormal) / R(2.0), "divide to a tie at zero"},
        {3 * MinSubnormal / 2, R(3 * MinSubnormal) / R(2.0), "divide to a tie, up to even"},
        {MaxFinite / MinSubnormal, R(MaxFinite) / R(MinSubnormal), "huge ratio"},
        {MinSubnormal / MaxFinite, R(MinSubnormal) / R(MaxFinite), "tiny ratio"},
        {1.0 - 1.0, R(1.0) - R(1.0), "x - x is +0"},
        {-0.0 + -0.0, R(-0.0) + R(-0.0), "-0 + -0"},
        {-0.0 - 0.0, R(-0.0) - R(0.0), "-0 - +0"},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(c.real, c.result)) << c.what << ": " << Hex(c.real.bits);

    const Real invalid[] = {R(Inf) - R(Inf), R(Inf) + R(-Inf), R(0.0) * R(Inf), R(-Inf) * R(0.0),
                            R(0.0) / R(0.0), R(Inf) / R(-Inf), R(NaN) + R(1.0), R(1.0) * R(NaN)};
    for (Real r : invalid) EXPECT_TRUE(std::isnan(DoubleOf(r.bits))) << Hex(r.bits);
    EXPECT_EQ((R(1.0) / R(-0.0)).bits, BitsOf(-Inf));
}

TEST(RealArithmetic, RandomOperandsMatchDouble) {
    std::mt19937_64 random(20240611);
    OperationChecker checker;

    // Any bit pattern, and patterns biased to the ends of the exponent and
    // fraction ranges, where the special paths are.
    const uint64_t exponents[] = {0, 1, 2, 0x3FE, 0x3FF, 0x400, 0x7FD, 0x7FE, 0x7FF};
    const uint64_t fractions[] = {0, 1, 2, 0x000FFFFFFFFFFFFFull, 0x0008000000000000ull, 0x0007FFFFFFFFFFFFull};
    auto biased = [&]() {
        const uint64_t r = random();
        uint64_t exponent = (r & 3) ? (random() >> 53) : exponents[(r >> 2) % 9];
        uint64_t fraction = ((r >> 8) & 3) ? (random() & 0x000FFFFFFFFFFFFFull) : fractions[(r >> 10) % 6];
        return ((r >> 63) << 63) | (exponent << 52) | fraction;
    };
    for (int i = 0; i < 200000; ++i) checker.Check(random(), random());
    for (int i = 0; i < 200000; ++i) checker.Check(biased(), biased());

    // Exponents close to each other, so every alignment shift is taken.
    for (int i = 0; i < 200000; ++i) {
        const uint64_t a = random();
        const int64_t exponent = static_cast<int64_t>((a >> 52) & 0x7FF) + static_cast<int64_t>(random() % 121) - 60;
        const uint64_t b = (random() & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(exponent & 0x7FF) << 52);
        checker.Check(a, b);
    }

    // Division: significands at the ends of their range (the digit estimate
    // is worst for a divisor just above 1) and exact quotients.
    for (int i = 0; i < 100000; ++i) {
        const uint64_t r = random();
        const uint64_t low = r & ((uint64_t{1} << (r >> 58)) - 1);
        const uint64_t divisor = 0x3FF0000000000000ull | ((r & 0x100) ? low : 0x000FFFFFFFFFFFFFull - low);
        const uint64_t dividend = 0x3FF0000000000000ull | (random() & 0x000FFFFFFFFFFFFFull);
        checker.Check(dividend, divisor);
        checker.Check(divisor, divisor);
        checker.Check(BitsOf(DoubleOf(divisor) * static_cast<double>(random() % 1024)), divisor);
    }

    // Division digits are estimated from the divisor's top 32 significand
    // bits (bits 52..21) through a reciprocal that starts from the top 16:
    // divisors at the ends of those ranges, the one whose reciprocal falls
    // shortest (top 0x8075003A), with their low 21 bits empty, full or random,
    // against dividends at the ends of their range and random ones.
    const uint64_t tops[] = {0x80000000, 0x80000001, 0x8075003A, 0x8075003B, 0xBFFFFFFF, 0xC0000000,
                             0xFFFEFFFF, 0xFFFF0000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (int i = 0; i < 60000; ++i) {
        const uint64_t r = random();
        const uint64_t start = 0x8000 + (r & 0x7FFF);  // the top's upper 16 bits
        const uint64_t top = (i % 3 == 0) ? tops[(r >> 16) % 10] : (start << 16) | ((r & 0x10000) ? 0xFFFF : 0);
        const uint64_t bottoms[] = {0, 0x1FFFFF, (r >> 20) & 0x1FFFFF};
        const uint64_t divisor = 0x3FF0000000000000ull | ((top << 21) & 0x000FFFFFFFFFFFFFull) | bottoms[(r >> 17) % 3];
        const uint64_t dividends[] = {0x3FF0000000000000ull, 0x3FFFFFFFFFFFFFFFull, divisor, divisor - 1,
                                      divisor + 1, 0x3FF0000000000000ull | (random() & 0x000FFFFFFFFFFFFFull)};
        checker.Check(dividends[(r >> 41) % 6], divisor);
    }

    // Time-like magnitudes, 1e-6 to 1e9, and pairs of nearly equal values
    // (cancellation in subtraction).
    std::uniform_real_distribution<double> decade(-6.0, 9.0);
    for (int i = 0; i < 200000; ++i) {
        double x = std::pow(10.0, decade(random));
        double y = std::pow(10.0, decade(random));
        if (random() & 1) y = -y;
        checker.Check(BitsOf(x), BitsOf(y));
        const uint64_t near = BitsOf(x) + (random() % 9) - 4;
        checker.CheckBothOrders(BitsOf(x), near);
        checker.Check(BitsOf(x), BitsOf(x * (1 + std::ldexp(static_cast<double>(random() % 1000), -50))));
        // Whole counts, as time stamps are.
        checker.Check(BitsOf(static_cast<double>(random() % 4294967296ull)),
                      BitsOf(static_cast<double>(random() % 4294967296ull)));
    }
    EXPECT_EQ(checker.failures, 0);
}

// Significands of a few bits make exact results, ties and carries common,
// which full random ones almost never give; exponents are drawn so that sums
// see every alignment, and products and quotients land near both ends of the
// range, in the subnormals, and beyond.
TEST(RealArithmetic, ShortSignificandsHitTiesAndRangeEnds) {
    std::mt19937_64 random(20261224);
    OperationChecker checker;
    auto shortFraction = [&]() {
        const int kept = static_cast<int>(random() % 30);  // top fraction bits kept
        uint64_t fraction = random() & 0x000FFFFFFFFFFFFFull;
        fraction &= ~((uint64_t{1} << (52 - kept)) - 1);
        if (random() & 1) fraction |= 1;  // or a lone lowest bit
        return fraction;
    };
    auto make = [&](int64_t exponent) {
        if (exponent < 0) exponent = 0;  // subnormals and zeros
        if (exponent > 0x7FE) exponent = 0x7FE;
        return ((random() & 1) << 63) | (static_cast<uint64_t>(exponent) << 52) | shortFraction();
    };
    for (int i = 0; i < 300000; ++i) {
        const int64_t exponent = 1 + static_cast<int64_t>(random() % 0x7FE);
        const int64_t offset = static_cast<int64_t>(random() % 121) - 60;
        const uint64_t a = make(exponent);
        checker.CheckBothOrders(a, make(exponent + offset));  // sums and differences
        // Products near 2^-1074 .. 2^-1022 and near 2^1024, quotients likewise.
        const int64_t low = 0x3FF - 1074 + static_cast<int64_t>(random() % 120) - 60;
        const int64_t high = 0x3FF + 1023 + static_cast<int64_t>(random() % 6) - 3;
        checker.Check(a, make(low - exponent + 0x3FF));
        checker.Check(a, make(high - exponent + 0x3FF));
        checker.Check(a, make(exponent - low + 0x3FF));
        checker.Check(a, make(exponent - high + 0x3FF));
    }
    EXPECT_EQ(checker.failures, 0);
}

TEST(RealArithmetic, NegationFlipsTheSign) {
    const double values[] = {0.0, -0.0, 1.5, -MinSubnormal, Inf, -MaxFinite};
    for (double x : values) EXPECT_EQ((-R(x)).bits, BitsOf(-x));
    EXPECT_TRUE(std::isnan(DoubleOf((-R(NaN)).bits)));
}

TEST(RealCompare, ZerosAndNaN) {
    EXPECT_TRUE(R(0.0) == R(-0.0));
    EXPECT_FALSE(R(-0.0) < R(0.0));
    EXPECT_TRUE(R(-0.0) <= R(0.0));
    EXPECT_FALSE(R(NaN) == R(NaN));
    EXPECT_TRUE(R(NaN) != R(NaN));
    EXPECT_FALSE(R(NaN) < R(1.0));
    EXPECT_FALSE(R(1.0) >= R(NaN));
    EXPECT_TRUE(R(-Inf) < R(-MaxFinite));
    EXPECT_TRUE(R(-MinSubnormal) < R(-0.0));
    EXPECT_TRUE(R(-2.0) < R(-1.0));
}

// The integer forms against positive bounds agree with the host's
// comparisons for every kind of value: both zeros, subnormals, the bound's
// neighbours, the largest finite value, both infinities and NaNs of either
// sign (also the bound's neighbours with the sign set).
TEST(RealCompare, AgainstPositiveBoundsAsIntegers) {
    const double bounds[] = {MinSubnormal, MaxSubnormal, MinNormal, 0.0075, 1.0, MaxFinite};
    for (double bound : bounds) {
        const uint64_t at = BitsOf(bound);
        const uint64_t near[] = {at - 1, at, at + 1};
        std::vector<uint64_t> values = {BitsOf(0.0), BitsOf(-0.0), BitsOf(MinSubnormal), BitsOf(-MinNormal),
                                        BitsOf(MaxFinite), BitsOf(-MaxFinite), BitsOf(Inf), BitsOf(-Inf),
                                        BitsOf(NaN), BitsOf(-NaN), 0x7FF0000000000001ull, 0xFFFFFFFFFFFFFFFFull};
        for (uint64_t bits : near) {
            values.push_back(bits);
            values.push_back(bits ^ 0x8000000000000000ull);
        }
        for (uint64_t bits : values) {
            const double x = DoubleOf(bits);
            EXPECT_EQ(AtLeastPositive(RealFromBits(bits), R(bound)), x >= bound) << Hex(bits) << " >= " << Hex(at);
            EXPECT_EQ(AbovePositive(RealFromBits(bits), R(bound)), x > bound) << Hex(bits) << " > " << Hex(at);
            EXPECT_EQ(IsZero(RealFromBits(bits)), x == 0.0) << Hex(bits);
        }
    }
}

TEST(RealConvert, IntegersMatchDouble) {
    const int64_t signedEdges[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, INT64_MIN + 1,
                                   (int64_t{1} << 53) + 1, (int64_t{1} << 53) + 3, -((int64_t{1} << 53) + 1),
                                   (int64_t{1} << 62) + 1024 + 512, (int64_t{1} << 62) + 512};
    for (int64_t v : signedEdges) {
        EXPECT_EQ(RealFromInt64(v).bits, BitsOf(static_cast<double>(v))) << v;
        EXPECT_EQ(RealFromUint64(static_cast<uint64_t>(v)).bits, BitsOf(static_cast<double>(static_cast<uint64_t>(v))))
            << v;
        EXPECT_EQ(RealFromInt32(static_cast<int32_t>(v)).bits, BitsOf(static_cast<double>(static_cast<int32_t>(v))));
        EXPECT_EQ(RealFromUint32(static_cast<uint32_t>(v)).bits,
                  BitsOf(static_cast<double>(static_cast<uint32_t>(v))));
    }
    std::mt19937_64 random(7);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const uint64_t v = random() >> (random() % 64);  // every bit length
        const bool ok = RealFromUint64(v).bits == BitsOf(static_cast<double>(v)) &&
                        RealFromInt64(static_cast<int64_t>(v)).bits == BitsOf(static_cast<double>(static_cast<int64_t>(v))) &&
                        RealFromInt32(static_cast<int32_t>(v)).bits == BitsOf(static_cast<double>(static_cast<int32_t>(v))) &&
                        RealFromUint32(static_cast<uint32_t>(v)).bits == BitsOf(static_cast<double>(static_cast<uint32_t>(v)));
        if (!ok) {
            ++failures;
            ADD_FAILURE() << std::hex << v;
        }
    }
}

// A run of counts through one kept binade gives RealFromInt64's bits for
// every count: runs that stay in a binade, step into the next one or out of
// the exact range, and jump to zero, negative and rounded counts.
TEST(RealConvert, CountsThroughAKeptBinadeMatchTheConversion) {
    const int64_t e53 = int64_t{1} << 53;
    const std::vector<std::vector<int64_t>> runs = {
        {1, 1, 2, 3, 4, 7, 8, 1000, 1023, 1024, 1025},
        {5, 0, 5, -5, 5, INT64_MIN, 5, INT64_MAX, 6},
        {e53 - 2, e53 - 1, e53, e53 + 1, e53 + 3, e53 - 1},
        {(int64_t{1} << 32) - 1, int64_t{1} << 32, (int64_t{1} << 33) - 1, int64_t{1} << 33, (int64_t{1} << 32) + 7},
        {e53 / 2, e53 / 2 + 1, e53 - 1, e53 / 2, (int64_t{1} << 62) + 512 + 1, e53 / 2},
    };
    for (const std::vector<int64_t>& run : runs) {
        CountBinade binade;
        for (int64_t count : run) EXPECT_EQ(RealFromCount(count, binade).bits, RealFromInt64(count).bits) << count;
    }
    std::mt19937_64 random(12);
    int failures = 0;
    for (int r = 0; r < 2000 && failures < 10; ++r) {
        CountBinade binade;
        int64_t count = static_cast<int64_t>(random() >> (random() % 64));
        for (int i = 0; i < 100 && failures < 10; ++i) {
            count = static_cast<int64_t>(static_cast<uint64_t>(count) + ((random() >> (random() % 64)) >> (random() % 40)));
            if (RealFromCount(count, binade).bits != RealFromInt64(count).bits) {
                ++failures;
                ADD_FAILURE() << count;
            }
        }
    }
}

TEST(RealConvert, RatiosAreCorrectlyRounded) {
    EXPECT_EQ(RealFromRatio(75, 10000).bits, BitsOf(0.0075));
    EXPECT_EQ(RealFromRatio(3, 100).bits, BitsOf(0.03));
    EXPECT_EQ(RealFromRatio(128, 10000).bits, BitsOf(0.0128));
    EXPECT_EQ(RealFromRatio(-1, 3).bits, BitsOf(-1.0 / 3));
    EXPECT_EQ(RealFromRatio(INT32_MIN, -1).bits, BitsOf(2147483648.0));
    EXPECT_EQ(RealFromRatio(0, -5).bits, BitsOf(-0.0));
    EXPECT_EQ(RealFromRatio(1, INT32_MAX).bits, BitsOf(1.0 / INT32_MAX));
    std::mt19937_64 random(11);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const int32_t n = static_cast<int32_t>(random()) >> (random() % 32);
        int32_t d = static_cast<int32_t>(random()) >> (random() % 32);
        if (d == 0) d = 1;
        if (RealFromRatio(n, d).bits != BitsOf(static_cast<double>(n) / d)) {
            ++failures;
            ADD_FAILURE() << n << " / " << d;
        }
    }
}

int64_t ExpectedRoundToInt64(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= 9223372036854775808.0) return INT64_MAX;
    if (r < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

int32_t ExpectedTruncateToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return INT32_MAX;
    if (x <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

TEST(RealConvert, RoundingToWholeNumbers) {
    const double values[] = {0.0, -0.0, 0.49999999999999994, 0.5, -0.5, 1.5, 2.5, -2.5, 0.999, 1e15 + 0.5,
                             4503599627370495.5, 4503599627370497.0, std::ldexp(1.0, 52) - 0.5, 1e300, -1e300,
                             Inf, -Inf, NaN, MinSubnormal, 2147483647.9, 2147483648.0, -2147483648.9,
                             -2147483649.0, 9223372036854774784.0, 9223372036854775808.0, -9223372036854775808.0,
                             35795.4, 15273.6, 245.76, 104.8576};
    for (double x : values) {
        EXPECT_TRUE(Same(RoundHalfAwayFromZero(R(x)), std::round(x))) << x;
        EXPECT_EQ(TruncateToInt32(R(x)), ExpectedTruncateToInt32(x)) << x;
        EXPECT_EQ(RoundToInt64(R(x)), ExpectedRoundToInt64(x)) << x;
    }
    std::mt19937_64 random(13);
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        // Exponents around the whole-number range, and any pattern.
        uint64_t bits = random();
        if (i & 1) bits = (bits & 0x800FFFFFFFFFFFFFull) | ((0x3FDull + random() % 70) << 52);
        const double x = DoubleOf(bits);
        if (!Same(RoundHalfAwayFromZero(R(x)), std::round(x)) || TruncateToInt32(R(x)) != ExpectedTruncateToInt32(x) ||
            RoundToInt64(R(x)) != ExpectedRoundToInt64(x)) {
            ++failures;
            ADD_FAILURE() << Hex(bits);
        }
    }
}

std::string FixedText(double x, int decimals, int width, int capacity = 64) {
    char text[2048];
    std::memset(text, '#', sizeof text);
    RealToFixedText(R(x), static_cast<uint8_t>(decimals), static_cast<uint8_t>(width), text, static_cast<uint16_t>(capacity));
    EXPECT_EQ(text[capacity], '#') << "wrote past capacity";
    return text;
}

TEST(RealText, Table) {
    struct Case {
        double value;
        int decimals, width, capacity;
        const char* text;
    };
    const Case cases[] = {
        {12.345, 3, 10, 64, "    12.345"},
        {0.0625, 3, 0, 64, "0.063"},  // exact tie: away from zero (printf gives 0.062)
        {-0.0625, 3, 0, 64, "-0.063"},
        {0.5, 0, 0, 64, "1"},
        {2.5, 0, 3, 64, "  3"},
        {-2.5, 0, 0, 64, "-3"},
        {1.0005, 3, 0, 64, "1.000"},  // just below the tie in binary
        {9.9996, 3, 0, 64, "10.000"},
        {999.9995, 3, 10, 64, "  1000.000"},
        {-0.0004, 3, 10, 64, "    -0.000"},
        {-0.0, 3, 0, 64, "-0.000"},
        {0.0, 3, 10, 64, "     0.000"},
        {1e9, 3, 10, 64, "1000000000.000"},
        {123456789.0625, 3, 10, 64, "123456789.063"},
        {-1234.5678, 3, 10, 64, " -1234.568"},
        {MinSubnormal, 3, 0, 64, "0.000"},
        {Inf, 3, 6, 64, "   inf"},
        {-Inf, 3, 0, 64, "-inf"},
        {NaN, 3, 4, 64, " nan"},
        {12.345, 3, 10, 11, "    12.345"},  // just fits
        {12.345, 3, 10, 10, "*********"},   // does not fit
        {1e300, 3, 10, 64, "**********"},
        {123.0, 0, 0, 4, "123"},
        {-123.0, 0, 0, 4, "***"},
        {9.9996, 3, 0, 7, "10.000"},  // the carry's new digit just fits
        {9.9996, 3, 0, 6, "*****"},   // and here does not
        {1.0, 3, 0, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.decimals, c.width, c.capacity), c.text)
            << c.value << " decimals " << c.decimals << " width " << c.width << " capacity " << c.capacity;
    }
}

// Expected text from printf, except at an exact tie on the last digit,
// which printf rounds to even and we round away from zero; ties are found
// from printf's exact expansion.
bool IsExactTie(double x, int decimals) {
    static char exact[1500];
    std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(x));
    const char* digit = std::strchr(exact, '.') + 1 + decimals;
    if (*digit != '5') return false;
    for (++digit; *digit; ++digit) {
        if (*digit != '0') return false;
    }
    return true;
}

TEST(RealText, MatchesPrintf) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> decade(-7.0, 10.0);
    int failures = 0;
    char expected[1600];
    for (int i = 0; i < 60000 && failures < 10; ++i) {
        double x;
        int decimals = static_cast<int>(random() % 8);
        int width = static_cast<int>(random() % 16);
        switch (i % 4) {
        case 0:
            x = std::pow(10.0, decade(random));
            break;
        case 1:  // short binary fractions hit ties and carries
            x = std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 12));
            break;
        case 2:
            x = std::round(std::pow(10.0, decade(random)) * 1000) / 1000;
            break;
        default:  // anything finite, with room for every digit
            do {
                x = DoubleOf(random());
            } while (!std::isfinite(x));
            decimals = static_cast<int>(random() % 40);
            break;
        }
        if (random() & 1) x = -x;
        if (IsExactTie(x, decimals)) continue;
        std::snprintf(expected, sizeof expected, "%*.*f", width, decimals, x);
        const std::string actual = FixedText(x, decimals, width, 1500);
        if (actual != expected) {
            ++failures;
            ADD_FAILURE() << Hex(BitsOf(x)) << " decimals " << decimals << ": " << actual << " != " << expected;
        }
    }
}

}  // namespace
