#include "ir/code_forming.h"

#include "config/value_text.h"
#include "platform/transient.h"

using namespace codeform;

namespace {

const char kEmptyCode[] = "";
const uint64_t kKeyZero = 0x8000000000000000ull;  // OrderKey(0)
const uint64_t kKeyTop = 0xC059000000000000ull;   // OrderKey(100)
// Multiplying by 0.5 is exact scaling, the same value as dividing by 2.
const Real kHalf = RealFromBits(0x3fe0000000000000ull);

// The sorted keys as a border's walk meets them: from the lowest up, or, for
// the walk down, from the highest down with each key complemented, which
// turns the walk down into the same walk up through ascending keys.
struct WalkKeys {
    const Interval* list;
    const uint16_t* order;
    int count;
    int16_t flip;  // 0 for the walk up; all ones for the walk down
    // The index is i up, and count - 1 - i (~i + count) down.
    __attribute__((always_inline)) uint64_t operator[](int i) const {
        return list[order[(i ^ flip) + (count & flip)]].Key ^ Flip();
    }
    uint64_t Flip() const { return static_cast<uint64_t>(static_cast<int64_t>(flip)); }
};

int LowerBound(const WalkKeys& keys, uint64_t key) {
    int low = 0, high = keys.count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (keys[middle] < key) low = middle + 1; else high = middle;
    }
    return low;
}

// [lower, upper): the run of keys equal to p, which is one of the walks'
// ends, so p + 1 stays in range.
void FindRun(const WalkKeys& keys, uint64_t p, int& lower, int& upper) {
    lower = LowerBound(keys, p);
    upper = LowerBound(keys, p + 1);
}

// The pass count n stays below the target while n * scale < span: the target
// is span * 0.25 (both classes) or span * 0.125 (one class), exact in binary64.
inline bool BelowTarget(int32_t n, int32_t span, int32_t scale) { return n * scale < span; }

// A border: walks the distinct values from `start` (0 for the low border, 100
// for the high one), one pass each, as the straightforward search does, but
// over the sorted keys, so each pass costs a few integer steps instead of a
// scan of the list. [lower, upper) is the run of keys equal to p; past the
// last key the next value is `end` (the other one of 0 and 100), and from
// there the walk goes on with the keys above `end`, if any. Gives the border
// itself, not its key.
//
// When the selection runs out of values before the count reaches the target,
// the straightforward search would repeat a pass that counts nothing without
// moving p; it then ends with the last value it took from the list (`end` if
// it took none).
//
// The high border's walk (given the low border, when that is not 0) ends
// early at the first value near it (a single cluster); if that is its first
// value, both borders move to 0.8 of the low one. Its `end`, 0, never lies
// near a low border above 0.
Real WalkBorder(const WalkKeys& keys, uint64_t start, uint64_t end, int32_t span, int32_t scale, Real* lowBorder) {
    ClusterWindow window;
    const bool clusterTest = lowBorder != nullptr && !IsZero(*lowBorder);
    if (clusterTest) PrepareClusterWindow(window, *lowBorder);
    uint64_t p = start;
    int lower, upper;
    FindRun(keys, p, lower, upper);
    int32_t n = 1;
    uint64_t lastTaken = end;
    while (BelowTarget(n, span, scale)) {
        n += upper - lower;
        if (upper < keys.count) {
            const uint64_t m = keys[upper];
            if (clusterTest && InClusterWindowKey(window, m ^ keys.Flip())) {
                if (p != start) break;
                *lowBorder = *lowBorder * kClusterLow;
                return *lowBorder;
            }
            p = lastTaken = m;
            lower = upper++;
            while (upper < keys.count && keys[upper] == m) ++upper;
        } else if (lower == upper && p == end) {
            p = lastTaken;
            break;
        } else {
            p = end;
            FindRun(keys, p, lower, upper);
        }
    }
    return RealFromOrderKey(p ^ keys.Flip());
}

// The bits read so far, the first received highest; two halves, which the
// 16-bit build shifts more cheaply than one 64-bit value.
struct ReadBits {
    uint32_t high;
    uint32_t low;
    int count;
};

inline void AppendBit(ReadBits& bits, bool one) {
    bits.high = (bits.high << 1) | (bits.low >> 31);
    bits.low <<= 1;
    if (one) bits.low |= 1;
    ++bits.count;
}

inline void ClearLastBit(ReadBits& bits) { bits.low &= ~1u; }

// The burst's first interval, its stamps taken in seconds, is a repeat
// burst's leader.
bool OpensWithRepeatLeader(const PulseBuffer& pulses, Real f) {
    PulseStamps stamps = ReadPulseStamps(pulses);
    const Real first = NextPulseTime(stamps) / f;
    return NextPulseTime(stamps) / f - first > kRepeatLeader;
}

// A burst of four changes whose first interval is a leader, after a full
// burst with a long leader, repeats that burst's code, once: the next such
// burst gives nothing, the one after the code again. Null for any other
// burst, which arms the repeat for the next.
const char* RepeatCode(const PulseBuffer& pulses, int n, DecoderState& state, Real f) {
    if (state.LongFrame && n == 3 && OpensWithRepeatLeader(pulses, f)) {
        if (state.RepeatArmed) {
            state.RepeatArmed = false;
            return kEmptyCode;
        }
        return state.LastIrCode;
    }
    state.RepeatArmed = true;
    return nullptr;
}

// Bi-phase: a long interval (key above t) flips the level, two short ones
// keep it; one bit per flip or pair, starting from a 1. The third bit is the
// toggle bit, which differs between presses: it reads as 0. More than 16
// bits keep the last 15.
void ReadBiPhase(const Interval* list, int first, int last, uint64_t t, ReadBits& bits) {
    bits.low = 1;
    bits.count = 1;
    int level = 1;
    int k = first;
    while (k <= last) {
        if (list[k].Key > t) {
            level = 1 - level;
        } else {
            if (k == last) break;
            if (list[k + 1].Key < t) ++k;
        }
        ++k;
        AppendBit(bits, level == 1);
        if (bits.count == 3) ClearLastBit(bits);
    }
    if (bits.count > 16) {
        bits.count = 15;
        bits.high = 0;
        bits.low &= 0x7FFF;
    }
}

// Pulse distance or width: one bit per interval of the selected level, 1
// when longer than the threshold. A burst of 25 such intervals without a
// long leader keeps bits 1, 2 and 5 at 0.
void ReadPulses(const Interval* list, int first, int last, bool selected, uint64_t threshold, bool longFrame,
                ReadBits& bits) {
    const bool fixedBits = !longFrame && !selected && last - first == 24;
    for (int k = first; k <= last; ++k) {
        if (list[k].Low != selected) continue;
        AppendBit(bits, list[k].Key > threshold);
        if (fixedBits && (bits.count == 1 || bits.count == 2 || bits.count == 5)) ClearLastBit(bits);
    }
}

}  // namespace

// The products of a positive border are +0 or above, whose order keys are
// their bits with the sign bit set.
void PrepareClusterWindow(ClusterWindow& window, Real border) {
    window.border = border;
    window.lowKey = (border * kClusterLow).bits | kKeyZero;
    window.highKey = (border * kClusterHigh).bits | kKeyZero;
}

// Four units in the last place around each edge are more than the rounding
// of the two products and of the quotient can move it; away from the edges
// the key comparison alone decides.
bool InClusterWindow(const ClusterWindow& window, Real m) { return InClusterWindowKey(window, OrderKey(m)); }

bool InClusterWindowExactly(const ClusterWindow& window, uint64_t key) {
    const Real quotient = RealFromOrderKey(key) / window.border;
    return AbovePositive(quotient, kClusterLow) && !AtLeastPositive(quotient, kClusterHigh);
}

void MakeIntervalLengths(Interval* list, int n) {
    for (int i = 0; i < n; ++i) list[i].Duration = list[i + 1].Duration - list[i].Duration;
}

bool HasLongLeader(const Interval* list, int n) {
    return AbovePositive(list[0].Duration, kLongLeaderFirst) && AbovePositive(list[1].Duration, kLongLeaderSecond) &&
           n >= 64;
}

int DropLeadersAndGaps(Interval* list, int n, bool longFrame) {
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsLeaderOrGap(list, i, longFrame)) list[j++] = list[i];
    }
    return j;
}

TRANSIENT_CODE void ResetDecoderState(DecoderState& state) {
    state.LastIrCode[0] = 0;
    state.LongFrame = false;
    state.RepeatArmed = false;
    state.RepeatLeader = 0;
}

void FillIntervalTimes(const PulseBuffer& pulses, int16_t lastIndex, Real countsPerSecond, Interval* list) {
    PulseStamps stamps = ReadPulseStamps(pulses);
    RealDivisor rate;
    PrepareDivisor(rate, countsPerSecond);
    CountBinade binade;
    for (Interval* interval = list; interval <= list + lastIndex; ++interval) {
        interval->Low = stamps.next->Level == 0;
        interval->Duration = Divide(RealFromCount(NextPulseStamp(stamps), binade), rate);
    }
}

void PublishCode(DecoderState& state, uint64_t value, int bits, char* text) {
    int digits = (bits + 3) / 4;
    if (digits > 16) digits = 16;
    HexText8(static_cast<uint32_t>(value >> 32), text);
    HexText8(static_cast<uint32_t>(value), text + 8);
    // The first character goes in last: code that this may interrupt polls
    // LastIrCode for a non-empty text and must never see a partial one.
    const char* digitsStart = text + 16 - digits;
    state.LastIrCode[digits] = 0;
    for (int i = digits - 1; i >= 1; --i) state.LastIrCode[i] = digitsStart[i];
    if (digits > 0) state.LastIrCode[0] = digitsStart[0];
}

void ToOrderKeys(Interval* list, int first, int last) {
    for (int k = first; k <= last; ++k) list[k].Key = OrderKey(list[k].Duration);
}

namespace {

const int kBothLevels = 2;

// Which intervals the threshold search takes: those of both levels when
// their spreads (longest less shortest) are alike, else those of the level
// that spreads more. Gives kBothLevels, or the Low of the level taken. Out
// of line, so that its arrays are off the stack before the search goes
// deeper.
__attribute__((noinline)) int ChooseLevels(const Interval* list, int first, int last) {
    // No duration's key is 0 or all ones; a level without one spans from 100
    // down to 0.
    uint64_t minKey[2], maxKey[2];
    for (int c = 0; c < 2; ++c) {
        minKey[c] = ~0ull;
        maxKey[c] = 0;
    }
    for (int k = first; k <= last; ++k) {
        const int c = list[k].Low ? 1 : 0;
        const uint64_t key = list[k].Key;
        if (key < minKey[c]) minKey[c] = key;
        if (key > maxKey[c]) maxKey[c] = key;
    }
    Real spread[2];
    for (int c = 0; c < 2; ++c) {
        if (maxKey[c] == 0) {
            minKey[c] = kKeyTop;
            maxKey[c] = kKeyZero;
        }
        spread[c] = RealFromOrderKey(maxKey[c]) - RealFromOrderKey(minKey[c]);
    }
    if (!IsZero(spread[1])) {
        const Real ratio = spread[0] / spread[1];
        if (AbovePositive(ratio, kSpreadRatioLow) && !AtLeastPositive(ratio, kSpreadRatioHigh)) return kBothLevels;
    }
    return spread[0] < spread[1] ? 1 : 0;
}

}  // namespace

Real FindThreshold(CodeFormingWork& work, int16_t first, int16_t last, Real& a, Real& b) {
    const Interval* list = work.IntervalList;
    const int levels = ChooseLevels(list, first, last);
    const bool both = levels == kBothLevels;
    const bool selectLow = levels == 1;
    const int32_t span = static_cast<int32_t>(last) - first;
    const int32_t scale = both ? 4 : 8;

    int count = 0;
    for (int k = first; k <= last; ++k) {
        if (both || list[k].Low == selectLow) work.order[count++] = static_cast<uint16_t>(k);
    }
    SortByKey(work.order, work.scratch, count, [list](uint16_t k) { return list[k].Key; });

    const WalkKeys up{list, work.order, count, 0};
    const WalkKeys down{list, work.order, count, -1};
    Real lowBorder = WalkBorder(up, kKeyZero, kKeyTop, span, scale, nullptr);
    const Real highBorder = WalkBorder(down, ~kKeyTop, ~kKeyZero, span, scale, &lowBorder);
    const Real t = (lowBorder + highBorder) * kHalf;

    if (both) {
        a = t;
        b = t;
        return kZero;
    }
    a = selectLow ? kZero : t;
    b = selectLow ? t : kZero;
    return t;
}

const char* FormIrCode(const PulseBuffer& pulses, DecoderState& state, Real countsPerSecond,
                       CodeFormingWork& work, ServiceLog& log) {
    int n = pulses.LastEdgeIndex;
    if (n > kPulseBufferSize - 1) n = kPulseBufferSize - 1;
    const Real f = countsPerSecond;
    const char* repeat = RepeatCode(pulses, n, state, f);
    if (repeat != nullptr) return repeat;
    if (n <= 10) return kEmptyCode;

    Interval* list = work.IntervalList;
    FillIntervalTimes(pulses, static_cast<int16_t>(n), f, list);
    const bool logged = WriteLogBurst(log, list, static_cast<int16_t>(n));
    MakeIntervalLengths(list, n);
    state.LongFrame = HasLongLeader(list, n);
    const int first = 0;
    const int last = DropLeadersAndGaps(list, n, state.LongFrame) - 1;

    ToOrderKeys(list, first, last);
    Real a, b;
    const Real r = FindThreshold(work, static_cast<int16_t>(first), static_cast<int16_t>(last), a, b);
    const bool shiftCoded = IsZero(r);
    work.shiftCoded = shiftCoded;
    state.LastIrCode[0] = 0;
    ReadBits bits{0, 0, 0};
    if (shiftCoded) {
        state.LongFrame = false;
        ReadBiPhase(list, first, last, OrderKey(a), bits);
    } else {
        ReadPulses(list, first, last, !IsZero(b), OrderKey(r), state.LongFrame, bits);
    }

    PublishCode(state, (static_cast<uint64_t>(bits.high) << 32) | bits.low, bits.count, work.codeText);
    if (logged) WriteLogCode(log, state.LastIrCode, shiftCoded, false);
    return state.LastIrCode;
}
