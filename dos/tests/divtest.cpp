// DIVTEST.EXE: the run-time support of the DOS build on a real-mode PC: the
// 64-bit division helpers against quotients and remainders computed on the
// host, an identity check over many pseudo-random operands of every size,
// and memmove/memcmp/memcpy/memset on the edge cases the compiler relies on.
#include "dos/tests/test_report.h"

using namespace dostest;

extern "C" {
uint64_t __udivdi3(uint64_t a, uint64_t b);
uint64_t __umoddi3(uint64_t a, uint64_t b);
int64_t __divdi3(int64_t a, int64_t b);
int64_t __moddi3(int64_t a, int64_t b);
uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* remainder);
void* memmove(void* destination, const void* source, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memcpy(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
}

namespace {

struct UnsignedCase {
    uint64_t a, b, quotient, remainder;
};
// Signed cases as bit patterns: the quotient truncates toward zero and the
// remainder takes the dividend's sign.
struct SignedCase {
    uint64_t a, b, quotient, remainder;
};

// Generated once on the host with exact integer arithmetic.
const UnsignedCase kUnsigned[] = {
    {0x0000000000000000ULL, 0x0000000000000001ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
    {0x0000000000000001ULL, 0x0000000000000001ULL, 0x0000000000000001ULL, 0x0000000000000000ULL},
    {0x0000000000003039ULL, 0x0000000000000001ULL, 0x0000000000003039ULL, 0x0000000000000000ULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x0000000000000001ULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000000ULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x0000000000000002ULL, 0x7FFFFFFFFFFFFFFFULL, 0x0000000000000001ULL},
    {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000001ULL, 0x0000000000000000ULL},
    {0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000000ULL, 0xFFFFFFFFFFFFFFFEULL},
    {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFEULL, 0x0000000000000001ULL, 0x0000000000000001ULL},
    {0x00000000000003E8ULL, 0x0000000000000007ULL, 0x000000000000008EULL, 0x0000000000000006ULL},
    {0x00000000FFFFFFFFULL, 0x00000000FFFFFFFFULL, 0x0000000000000001ULL, 0x0000000000000000ULL},
    {0x0000000100000000ULL, 0x00000000FFFFFFFFULL, 0x0000000000000001ULL, 0x0000000000000001ULL},
    {0x0000FFFFFFFFFFFFULL, 0x0000000000010000ULL, 0x00000000FFFFFFFFULL, 0x000000000000FFFFULL},
    {0x123456789ABCDEF0ULL, 0x0000000000012345ULL, 0x0000100005B00205ULL, 0x000000000000A497ULL},
    {0x123456789ABCDEF0ULL, 0x00000000FFFFFFFFULL, 0x0000000012345678ULL, 0x00000000ACF13568ULL},
    {0x123456789ABCDEF0ULL, 0x0000000100000000ULL, 0x0000000012345678ULL, 0x000000009ABCDEF0ULL},
    {0x123456789ABCDEF0ULL, 0x0000000100000001ULL, 0x0000000012345678ULL, 0x0000000088888878ULL},
    {0x123456789ABCDEF0ULL, 0x0000000123456789ULL, 0x0000000010000000ULL, 0x000000000ABCDEF0ULL},
    {0xFEDCBA9876543210ULL, 0x0000000080000000ULL, 0x00000001FDB97530ULL, 0x0000000076543210ULL},
    {0xFEDCBA9876543210ULL, 0x8000000000000000ULL, 0x0000000000000001ULL, 0x7EDCBA9876543210ULL},
    {0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0x0000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x8000000000000001ULL, 0x0000000000000001ULL, 0x7FFFFFFFFFFFFFFEULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x00000001FFFFFFFFULL, 0x0000000080000000ULL, 0x000000007FFFFFFFULL},
    {0xFFFFFFFF00000000ULL, 0xFFFFFFFF00000001ULL, 0x0000000000000000ULL, 0xFFFFFFFF00000000ULL},
    {0x8000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL, 0x0000000000000001ULL, 0x0000000000000001ULL},
    {0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000000ULL, 0xFFFFFFFFFFFFFFFEULL},
    {0x0000000000000005ULL, 0x0000000100000000ULL, 0x0000000000000000ULL, 0x0000000000000005ULL},
    {0x0000000100000000ULL, 0x0000000100000000ULL, 0x0000000000000001ULL, 0x0000000000000000ULL},
    {0xDEADBEEFCAFEBABEULL, 0x0001234567890ABCULL, 0x000000000000C3B6ULL, 0x0000CDBACC63E516ULL},
    {0xDEADBEEFCAFEBABEULL, 0xDEADBEEFCAFEBABDULL, 0x0000000000000001ULL, 0x0000000000000001ULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x0000000100000001ULL, 0x00000000FFFFFFFFULL, 0x0000000000000000ULL},
    {0xFFFFFFFE00000001ULL, 0xFFFFFFFF00000001ULL, 0x0000000000000000ULL, 0xFFFFFFFE00000001ULL},
    {0x8000000000000000ULL, 0x0000000080000001ULL, 0x00000000FFFFFFFEULL, 0x0000000000000002ULL},
    {0x80000000FFFFFFFFULL, 0x80000001FFFFFFFFULL, 0x0000000000000000ULL, 0x80000000FFFFFFFFULL},
    {0x000003E81CA6F600ULL, 0x00000000001234DCULL, 0x000000000036EE80ULL, 0x0000000000000000ULL},
    {0x00471C71C71C6E60ULL, 0x000000003B9ACA00ULL, 0x0000000001316B7EULL, 0x00000000147F0260ULL},
};

const SignedCase kSigned[] = {
    {0x0000000000000000ULL, 0x0000000000000001ULL, 0x0000000000000000ULL, 0x0000000000000000ULL},
    {0x0000000000000007ULL, 0x0000000000000002ULL, 0x0000000000000003ULL, 0x0000000000000001ULL},
    {0xFFFFFFFFFFFFFFF9ULL, 0x0000000000000002ULL, 0xFFFFFFFFFFFFFFFDULL, 0xFFFFFFFFFFFFFFFFULL},
    {0x0000000000000007ULL, 0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFDULL, 0x0000000000000001ULL},
    {0xFFFFFFFFFFFFFFF9ULL, 0xFFFFFFFFFFFFFFFEULL, 0x0000000000000003ULL, 0xFFFFFFFFFFFFFFFFULL},
    {0xFFFFFFFFFFFFFFFFULL, 0x0000000000000001ULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000000ULL},
    {0x0000000000000001ULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x0000000000000000ULL},
    {0x8000000000000000ULL, 0x0000000000000001ULL, 0x8000000000000000ULL, 0x0000000000000000ULL},
    {0x8000000000000000ULL, 0x0000000000000002ULL, 0xC000000000000000ULL, 0x0000000000000000ULL},
    {0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFEULL, 0x4000000000000000ULL, 0x0000000000000000ULL},
    {0x8000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL},
    {0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0x0000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL},
    {0x7FFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x8000000000000001ULL, 0x0000000000000000ULL},
    {0x8000000000000001ULL, 0xFFFFFFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL, 0x0000000000000000ULL},
    {0x8000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000001ULL, 0x0000000000000000ULL},
    {0xEDCBA98765432110ULL, 0x0000000100000001ULL, 0xFFFFFFFFEDCBA988ULL, 0xFFFFFFFF77777788ULL},
    {0x123456789ABCDEF0ULL, 0xFFFFFFFEFFFFFFFFULL, 0xFFFFFFFFEDCBA988ULL, 0x0000000088888878ULL},
    {0xEDCBA98765432110ULL, 0xFFFFFFFFFFFEDCBBULL, 0x0000100005B00205ULL, 0xFFFFFFFFFFFF5B69ULL},
    {0xFFFFFFFFFFFFFFFBULL, 0x0000000100000000ULL, 0x0000000000000000ULL, 0xFFFFFFFFFFFFFFFBULL},
    {0x8000000100000000ULL, 0xFFFFFFFF80000001ULL, 0x0000000100000000ULL, 0x0000000000000000ULL},
    {0xFFFFFF172B5AF000ULL, 0x0000000000000003ULL, 0xFFFFFFB263C8FAABULL, 0xFFFFFFFFFFFFFFFFULL},
    {0x000000E8D4A50FFFULL, 0xFFFFFFFFFFFFFFF9ULL, 0xFFFFFFDEBD0CFDB7ULL, 0x0000000000000000ULL},
};

void PrintCase(const char* what, uint64_t a, uint64_t b, uint64_t got, uint64_t want) {
    Print(what);
    Print(" ");
    PrintHex(a);
    Print(" ");
    PrintHex(b);
    Print(": ");
    PrintHex(got);
    Print(" want ");
    PrintHex(want);
    Print("\n");
}

void CheckValue(const char* what, uint64_t a, uint64_t b, uint64_t got, uint64_t want) {
    if (got == want) return;
    ++Failures();
    if (Failures() <= 12) PrintCase(what, a, b, got, want);
}

void CheckTables() {
    for (const UnsignedCase& c : kUnsigned) {
        CheckValue("udiv", c.a, c.b, __udivdi3(c.a, c.b), c.quotient);
        CheckValue("umod", c.a, c.b, __umoddi3(c.a, c.b), c.remainder);
        uint64_t r = ~0ULL;
        CheckValue("udivmod", c.a, c.b, __udivmoddi4(c.a, c.b, &r), c.quotient);
        CheckValue("udivmod r", c.a, c.b, r, c.remainder);
    }
    for (const SignedCase& c : kSigned) {
        int64_t a = static_cast<int64_t>(c.a), b = static_cast<int64_t>(c.b);
        CheckValue("sdiv", c.a, c.b, static_cast<uint64_t>(__divdi3(a, b)), c.quotient);
        CheckValue("smod", c.a, c.b, static_cast<uint64_t>(__moddi3(a, b)), c.remainder);
    }
}

uint64_t state = 0x9E3779B97F4A7C15ULL;

uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Operands of every width, so that both the 64/32 path and the normalised
// estimate with its correction step are reached many times.
uint64_t RandomOperand() {
    uint64_t value = Next();
    uint8_t width = static_cast<uint8_t>(Next() % 64) + 1;
    return width == 64 ? value : value & ((1ULL << width) - 1);
}

// q * b + r == a with r < b fixes q and r: no host table needed.
void CheckIdentities(uint16_t rounds) {
    for (uint16_t i = 0; i < rounds; ++i) {
        uint64_t a = RandomOperand();
        uint64_t b = RandomOperand();
        if (b == 0) b = 1;
        uint64_t q = __udivdi3(a, b);
        uint64_t r = __umoddi3(a, b);
        if (r >= b || q * b + r != a) {
            CheckValue("identity", a, b, q, r);
        }
        int64_t sa = static_cast<int64_t>(a) * ((i & 1) ? -1 : 1);
        int64_t sb = static_cast<int64_t>(b) * ((i & 2) ? -1 : 1);
        if (sb == 0) continue;
        if (sa == INT64_MIN && sb == -1) continue;  // overflows
        int64_t sq = __divdi3(sa, sb);
        int64_t sr = __moddi3(sa, sb);
        uint64_t ur = sr < 0 ? 0 - static_cast<uint64_t>(sr) : static_cast<uint64_t>(sr);
        uint64_t ub = sb < 0 ? 0 - static_cast<uint64_t>(sb) : static_cast<uint64_t>(sb);
        bool remainderSign = sr == 0 || (sr < 0) == (sa < 0);
        if (ur >= ub || !remainderSign ||
            static_cast<uint64_t>(sq) * static_cast<uint64_t>(sb) + static_cast<uint64_t>(sr) != static_cast<uint64_t>(sa)) {
            CheckValue("signed identity", static_cast<uint64_t>(sa), static_cast<uint64_t>(sb), static_cast<uint64_t>(sq),
                       static_cast<uint64_t>(sr));
        }
    }
}

bool DirectionFlagClear() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return (flags & 0x0400) == 0;
}

uint8_t buffer[64];
uint8_t expected[64];

void Fill() {
    for (uint8_t i = 0; i < sizeof buffer; ++i) buffer[i] = expected[i] = static_cast<uint8_t>(i + 1);
}

// memmove against a byte-by-byte model through a temporary copy.
void CheckMove(uint8_t to, uint8_t from, uint8_t count) {
    Fill();
    uint8_t temporary[64];
    for (uint8_t i = 0; i < count; ++i) temporary[i] = expected[from + i];
    for (uint8_t i = 0; i < count; ++i) expected[to + i] = temporary[i];
    void* result = memmove(buffer + to, buffer + from, count);
    bool same = true;
    for (uint8_t i = 0; i < sizeof buffer; ++i) same = same && buffer[i] == expected[i];
    if (!same || result != buffer + to || !DirectionFlagClear()) {
        ++Failures();
        Print("FAILED: memmove to ");
        PrintUnsigned(to);
        Print(" from ");
        PrintUnsigned(from);
        Print(" count ");
        PrintUnsigned(count);
        Print("\n");
    }
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

void CheckMemory() {
    struct Move {
        uint8_t to, from, count;
    };
    const Move moves[] = {
        {0, 8, 16},   // down, overlapping
        {8, 0, 16},   // up, overlapping: must copy from the end
        {1, 0, 63},   // up by one over almost everything
        {0, 1, 63},   // down by one
        {5, 5, 10},   // onto itself
        {10, 20, 0},  // nothing
        {40, 0, 16},  // apart
        {0, 40, 16},
        {31, 32, 1},
        {32, 31, 1},
    };
    for (const Move& m : moves) CheckMove(m.to, m.from, m.count);

    struct Compare {
        const char* a;
        const char* b;
        uint8_t count;
        int sign;
    };
    const Compare compares[] = {
        {"abc", "abc", 3, 0},   {"abd", "abc", 3, 1},        {"abc", "abd", 3, -1},
        {"abc", "xyz", 0, 0},   {"a\x80", "a\x7F", 2, 1},    {"\x01", "\xFF", 1, -1},
        {"same but", "same bus", 7, 0}, {"same but", "same bus", 8, 1},
    };
    for (const Compare& c : compares) {
        int got = memcmp(c.a, c.b, c.count);
        if (Sign(got) != c.sign) {
            ++Failures();
            Print("FAILED: memcmp \"");
            Print(c.a);
            Print("\" \"");
            Print(c.b);
            Print("\" ");
            PrintUnsigned(c.count);
            Print(": ");
            PrintSigned(got);
            Print("\n");
        }
    }

    Fill();
    Check(memset(buffer + 3, 0xEE, 5) == buffer + 3, "memset returns its destination");
    bool ok = buffer[2] == 3 && buffer[8] == 9;
    for (uint8_t i = 3; i < 8; ++i) ok = ok && buffer[i] == 0xEE;
    Check(ok, "memset fills exactly its bytes");
    Fill();
    Check(memcpy(buffer + 40, buffer, 10) == buffer + 40 && buffer[40] == 1 && buffer[49] == 10 && buffer[50] == 51,
          "memcpy copies exactly its bytes");
    Check(DirectionFlagClear(), "direction flag clear after the memory functions");
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    CheckTables();
    CheckIdentities(20000);
    CheckMemory();
    Print("cases ");
    PrintUnsigned(sizeof kUnsigned / sizeof kUnsigned[0] + sizeof kSigned / sizeof kSigned[0]);
    Print(" + 20000 random\n");
    Finish("DIVTEST");
}
