// Turns one burst into an IrCode: up to 16 upper-case hexadecimal digits,
// the first received bits first, formed from the burst alone (no protocol
// tables). The unit keeps no locals of size: it runs inside the capture
// handler's small stack region, so the interval list and every scratch array
// live in a work record that the caller owns.
#pragma once
#include "ir/index_sort.h"
#include "ir/interval_list.h"
#include "ir/pulse_buffer.h"
#include "ir/service_log.h"
#include "platform/real.h"
#include "platform/types.h"

constexpr uint16_t kIrCodeMax = 20;

// Persists from one burst to the next for the whole resident life.
struct DecoderState {
    char LastIrCode[kIrCodeMax + 1];  // the latest code of a full burst
    bool LongFrame;                   // the latest full burst had a long leader
    bool RepeatArmed;                 // the next repeat burst gives nothing
    // The robust former's: the leader mark, in microseconds, of the latest
    // frame that gave a code (0 for none); a short burst that opens with the
    // same mark is its repeat.
    uint32_t RepeatLeader;
};

// One burst is formed by one former, so the robust former's spans and
// half-bits take the place of the interval list, which it fills only for the
// service log before it measures them.
struct CodeFormingWork {
    union {
        Interval IntervalList[kPulseBufferSize];
        struct {
            uint32_t spans[kPulseBufferSize];     // the robust former's: interval lengths in microseconds
            uint8_t halves[3 * kPulseBufferSize]; // its bi-phase reading's half-bits, at most three per interval
        };
    };
    // Indices of the intervals (or spans) that a former sorts, in the order
    // of their keys once sorted (SortByKey); the sort's scratch holds the
    // shorter run of a merge.
    uint16_t order[kPulseBufferSize];
    uint16_t scratch[kPulseBufferSize / 2];
    char codeText[17];
    bool shiftCoded;  // how the latest full burst was decoded
};

// Empties the decoder state as it is at load.
void ResetDecoderState(DecoderState& state);

// Forms the code of the burst in `pulses`, updates `state` and, when the log
// is enabled and DOS is free, writes the burst and its code to the service
// log. Returns the code (empty for none); the text stays valid until the next
// call, and never lies in `work`, whose place the command store's buffers
// take once the forming is over.
const char* FormIrCode(const PulseBuffer& pulses, DecoderState& state, Real countsPerSecond,
                       CodeFormingWork& work, ServiceLog& log);

// Fills list[0..lastIndex] with each change's level and its time in seconds:
// the interval list as the service log and the default former take it.
void FillIntervalTimes(const PulseBuffer& pulses, int16_t lastIndex, Real countsPerSecond, Interval* list);

// The steps from change times to the intervals that carry bits, in the
// order the default former takes them. MakeIntervalLengths: list[i] becomes
// the time from change i to change i + 1, for i below n. HasLongLeader: the
// burst of n + 1 changes opens with a long leader. Leaders and gaps carry no
// bits: intervals of kDroppedInterval and more, the long leader's two, and a
// first low interval above kFirstIntervalDrop; DropLeadersAndGaps removes
// them and gives the count of intervals left at the list's start.
void MakeIntervalLengths(Interval* list, int n);
bool HasLongLeader(const Interval* list, int n);
inline bool IsLeaderOrGap(const Interval* list, int i, bool longFrame);
int DropLeadersAndGaps(Interval* list, int n, bool longFrame);

// Replaces the durations of list[first..last] by their order keys, in
// place (Interval::Key): the threshold search and the bit decoders compare
// them as integers.
void ToOrderKeys(Interval* list, int first, int last);

// Publishes the low `bits` bits of `value` (all 64 when more) as the code:
// one hexadecimal digit per four bits, rounded up, the first received first,
// into state.LastIrCode. `text` is scratch of 17 characters.
void PublishCode(DecoderState& state, uint64_t value, int bits, char* text);

// The border between short and long intervals of work.IntervalList[first..
// last] (durations in seconds, each below 100 as after compaction, turned
// into their order keys by ToOrderKeys). Sets A and B; the result R is 0 for
// a shift-coded burst.
Real FindThreshold(CodeFormingWork& work, int16_t first, int16_t last, Real& a, Real& b);

// For finite values other than NaN, a < b exactly when OrderKey(a) <
// OrderKey(b), and -0 and +0 share one key; so durations compare as plain
// integers instead of through the software floating point.
__attribute__((always_inline)) inline uint64_t OrderKey(Real value) {
    const uint64_t sign = 0x8000000000000000ull;
    if ((value.bits << 1) == 0) return sign;
    return (value.bits & sign) != 0 ? ~value.bits : (value.bits | sign);
}
__attribute__((always_inline)) inline Real RealFromOrderKey(uint64_t key) {
    const uint64_t sign = 0x8000000000000000ull;
    return (key & sign) != 0 ? Real{key & ~sign} : Real{~key};
}

// The test 0.8 < m / border < 1.25 of the high-border search, decided from
// two products prepared once per search; the quotient is only computed when
// m lies within a few units in the last place of a window edge.
struct ClusterWindow {
    Real border;
    uint64_t lowKey;   // OrderKey(border * 0.8)
    uint64_t highKey;  // OrderKey(border * 1.25)
};
void PrepareClusterWindow(ClusterWindow& window, Real border);  // border > 0
bool InClusterWindow(const ClusterWindow& window, Real m);
bool InClusterWindowExactly(const ClusterWindow& window, uint64_t key);
inline bool InClusterWindowKey(const ClusterWindow& window, uint64_t key) {
    const uint64_t margin = 4;
    if (key + margin <= window.lowKey || key >= window.highKey + margin) return false;
    if (key >= window.lowKey + margin && key + margin <= window.highKey) return true;
    return InClusterWindowExactly(window, key);
}

// The constants of code forming, as exact binary64 values.
namespace codeform {
constexpr Real kRepeatLeader = RealFromBits(0x3f747ae147ae147bull);     // 0.005 s
constexpr Real kLongLeaderFirst = RealFromBits(0x3f747ae147ae147bull);  // 0.005 s
constexpr Real kLongLeaderSecond = RealFromBits(0x3f689374bc6a7efaull); // 0.003 s
constexpr Real kDroppedInterval = RealFromBits(0x3f7eb851eb851eb8ull);  // 0.0075 s
constexpr Real kFirstIntervalDrop = RealFromBits(0x3f689374bc6a7efaull);// 0.003 s
constexpr Real kSearchTop = RealFromBits(0x4059000000000000ull);        // 100 s
constexpr Real kZero = RealFromBits(0);
constexpr Real kQuantile = RealFromBits(0x3fd0000000000000ull);         // 0.25
constexpr Real kSpreadRatioLow = RealFromBits(0x3fe6db6daf3003d4ull);   // 0.7142857
constexpr Real kSpreadRatioHigh = RealFromBits(0x3ff6666666666666ull);  // 1.4
constexpr Real kClusterLow = RealFromBits(0x3fe999999999999aull);       // 0.8
constexpr Real kClusterHigh = RealFromBits(0x3ff4000000000000ull);      // 1.25
constexpr Real kTwo = RealFromBits(0x4000000000000000ull);              // 2
}  // namespace codeform

// Inline: DropLeadersAndGaps runs it once per change.
inline bool IsLeaderOrGap(const Interval* list, int i, bool longFrame) {
    using namespace codeform;
    return AtLeastPositive(list[i].Duration, kDroppedInterval) || (longFrame && i < 2) ||
           (i == 0 && list[0].Low && AbovePositive(list[0].Duration, kFirstIntervalDrop));
}
