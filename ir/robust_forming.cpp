#include "ir/robust_forming.h"

namespace {

const char kEmptyCode[] = "";
const int kShortBurstLast = 10;    // 11 changes or fewer: no frame, at most a repeat
const int kMaxClusters = 4;        // more durations than that in one level is noise
const int kDataMinIntervals = 8;   // fewer left after the leader is noise
const int kFrameMinIntervals = 11; // a frame gap ends a frame of at least these
const uint32_t kFrameGapMinUs = 5000;
const uint32_t kSpanMaxUs = 1000000;
// Beyond the clock's step, neighbouring durations of one cluster lie at
// most this far apart under a receiver's jitter.
const uint32_t kJitterUs = 60;
const int kLatticeRounds = 2;          // least-squares fits of a lattice to its durations
const uint32_t kLatticeFarUs = 65535;  // a duration's distance from its lattice point counts up to this

struct Clusters {
    int count;
    uint32_t upper[kMaxClusters];  // the largest duration of each cluster
    uint32_t shortest;             // the mean of the level's shortest durations
    uint32_t longest;              // the mean of its longest durations
    uint32_t lowest;               // its shortest duration
    uint32_t highest;              // its longest
};

// What FormRobustCode has found out about the burst; small, on the stack.
struct Frame {
    bool idleLow;     // the level the burst ends on, the receiver's idle level
    int first;        // the first interval read
    int end;          // one past the last
    uint32_t leader;  // the leader mark in microseconds, 0 for none
    uint32_t tickUs;  // the clock's step
    uint32_t floorUs; // the smallest gap between two clusters
    Clusters marks;
    Clusters spaces;
};

struct Bits {
    uint64_t value;  // the last 64 bits, earlier ones folded in
    int count;
};

// Out of line: the 64-bit rotation is long in 16-bit code.
__attribute__((noinline)) void AppendBit(Bits& bits, uint32_t bit) {
    bits.value = ((bits.value << 1) | (bits.value >> 63)) ^ bit;
    ++bits.count;
}

inline bool IsMark(const PulseBuffer& pulses, const Frame& frame, int i) {
    return (pulses.Entries[i].Level == 0) != frame.idleLow;
}

// Interval lengths in microseconds: counts times 2^32 * 10^6 / rate, one
// division per burst. A count above one second's is cut to it, so the
// product cannot overflow.
__attribute__((noinline)) void MeasureSpans(const PulseBuffer& pulses, int n, uint64_t hz, uint32_t* spans, uint32_t& tickUs) {
    const uint64_t scale = (1000000ull << 32) / hz;
    tickUs = static_cast<uint32_t>(scale >> 32) + 1;
    for (int i = 0; i < n; ++i) {
        uint64_t counts = PulseStep(pulses, i);
        if (counts > hz) counts = hz;
        spans[i] = static_cast<uint32_t>((counts * scale) >> 32);
        if (spans[i] > kSpanMaxUs) spans[i] = kSpanMaxUs;
    }
}

// The frame: from the first mark to the first long space, which must stand
// well above the data spaces before it (the leader's space aside).
void FindFrame(const PulseBuffer& pulses, const uint32_t* spans, int n, Frame& frame) {
    frame.first = IsMark(pulses, frame, 0) ? 0 : 1;
    frame.end = n;
    uint32_t dataSpaceMax = 0;
    for (int i = frame.first; i < n; ++i) {
        if (IsMark(pulses, frame, i)) continue;
        if (i - frame.first >= kFrameMinIntervals && spans[i] >= kFrameGapMinUs && spans[i] > 2 * dataSpaceMax) {
            frame.end = i;
            return;
        }
        if (i > frame.first + 1 && spans[i] > dataSpaceMax) dataSpaceMax = spans[i];
    }
}

// A first mark well above every other mark is a leader: it and its space
// are passed over.
void FindLeader(const PulseBuffer& pulses, const uint32_t* spans, Frame& frame) {
    frame.leader = 0;
    uint32_t markMax = 0;
    for (int i = frame.first + 2; i < frame.end; ++i) {
        if (IsMark(pulses, frame, i) && spans[i] > markMax) markMax = spans[i];
    }
    const uint32_t first = spans[frame.first];
    if (first > markMax + markMax / 5 + frame.floorUs) {
        frame.leader = first;
        frame.first += 2;
    }
}

// Whether `gap` above `value` parts two clusters: more than a quarter of
// the value, and more than the floor and a receiver's jitter once more (two
// durations of one length may lie that far apart, one at each end of it).
inline bool IsClusterGap(const Frame& frame, uint32_t value, uint32_t gap) {
    return gap > frame.floorUs + kJitterUs && 4 * gap > value;
}

// The spans of one level through their indices in the work record's
// order (shortest first once sorted).
struct LevelSpans {
    const uint32_t* spans;
    const uint16_t* order;
    int count;
    uint32_t operator[](int j) const { return spans[order[j]]; }
};

// Gathers the indices of the level's intervals into the work record's order.
LevelSpans GatherLevel(const PulseBuffer& pulses, CodeFormingWork& work, const Frame& frame, bool marks) {
    int count = 0;
    for (int i = frame.first; i < frame.end; ++i) {
        if (IsMark(pulses, frame, i) == marks) work.order[count++] = static_cast<uint16_t>(i);
    }
    return LevelSpans{work.spans, work.order, count};
}

// Sorts the durations of one level and cuts them where two neighbours lie
// far apart (IsClusterGap). False for noise: more clusters than any code
// has, or one wider than a quarter of its shortest duration and the floor's
// jitter on both ends. Whatever the outcome, notes the mean of the
// durations within a quarter and the floor of the shortest (the bi-phase
// reading's unit) and of those within twice the floor of the longest.
bool ClusterLevel(const PulseBuffer& pulses, CodeFormingWork& work, const Frame& frame, bool marks,
                  Clusters& clusters) {
    const LevelSpans sorted = GatherLevel(pulses, work, frame, marks);
    const int count = sorted.count;
    clusters.count = 0;
    clusters.shortest = 0;
    clusters.longest = 0;
    clusters.lowest = 0;
    clusters.highest = 0;
    if (count == 0) return true;
    const uint32_t* spans = work.spans;
    SortByKey(work.order, work.scratch, count, [spans](uint16_t i) { return spans[i]; });
    const uint32_t low = static_cast<uint32_t>(sorted[0]);
    const uint32_t high = static_cast<uint32_t>(sorted[count - 1]);
    const uint32_t shortLimit = low * 5 / 4 + frame.floorUs;
    const uint32_t longLimit = high > 2 * frame.floorUs ? high - 2 * frame.floorUs : 0;
    uint32_t shortSum = 0, longSum = 0, shortCount = 0, longCount = 0;
    for (int j = 0; j < count; ++j) {
        const uint32_t value = static_cast<uint32_t>(sorted[j]);
        if (value <= shortLimit) {
            shortSum += value;
            ++shortCount;
        }
        if (value >= longLimit) {
            longSum += value;
            ++longCount;
        }
    }
    clusters.lowest = low;
    clusters.highest = high;
    clusters.shortest = shortSum / shortCount;
    clusters.longest = longSum / longCount;
    uint32_t lower = low;
    for (int j = 0; j < count; ++j) {
        const uint32_t value = static_cast<uint32_t>(sorted[j]);
        if (j + 1 < count && !IsClusterGap(frame, value, static_cast<uint32_t>(sorted[j + 1]) - value)) {
            continue;
        }
        if (clusters.count == kMaxClusters || 4 * value > 5 * lower + 8 * frame.floorUs) return false;
        clusters.upper[clusters.count++] = value;
        if (j + 1 < count) lower = static_cast<uint32_t>(sorted[j + 1]);
    }
    return true;
}

// A lattice of lengths: base + k * step for k up to steps.
struct Lattice {
    uint32_t base;
    uint32_t step;
    uint32_t steps;
};

// The lattice point nearest to `value`.
inline uint32_t LatticeRank(const Lattice& lattice, uint32_t value) {
    if (value <= lattice.base) return 0;
    const uint32_t rank = (value - lattice.base + lattice.step / 2) / lattice.step;
    return rank < lattice.steps ? rank : lattice.steps;
}

// Ranks the level's durations on the lattice. Gives the sum of the squares
// of their distances in microseconds from their lattice points (each cut
// to kLatticeFarUs), or ~0 when a point has none.
uint64_t FitLattice(const LevelSpans& level, const Lattice& lattice) {
    uint32_t taken = 0;
    uint64_t distance = 0;
    for (int j = 0; j < level.count; ++j) {
        const uint32_t value = level[j];
        const uint32_t rank = LatticeRank(lattice, value);
        const uint32_t point = lattice.base + rank * lattice.step;
        uint32_t off = value > point ? value - point : point - value;
        if (off > kLatticeFarUs) off = kLatticeFarUs;
        distance += static_cast<uint64_t>(off) * off;
        taken |= 1u << rank;
    }
    return taken + 1 == 2u << lattice.steps ? distance : ~0ull;
}

// The base and step (or with `keepStep` the base alone) that fit the
// level's durations best for the ranks the lattice gives them (least
// squares). False when they do not set a step.
bool RefineLattice(const LevelSpans& level, bool keepStep, Lattice& lattice) {
    // At most 260 durations of a second or less each, ranks up to 3: the
    // sums fit 32 bits, their products 64.
    const uint32_t n = static_cast<uint32_t>(level.count);
    uint32_t sumRank = 0, sumRank2 = 0, sumValue = 0, sumRankValue = 0;
    for (int j = 0; j < level.count; ++j) {
        const uint32_t value = level[j];
        const uint32_t rank = LatticeRank(lattice, value);
        sumRank += rank;
        sumRank2 += rank * rank;
        sumValue += value;
        sumRankValue += rank * value;
    }
    const int64_t den = static_cast<int64_t>(n) * sumRank2 - static_cast<int64_t>(sumRank) * sumRank;
    if (den <= 0) return false;
    const int64_t step =
        keepStep ? lattice.step
                 : (static_cast<int64_t>(n) * sumRankValue - static_cast<int64_t>(sumRank) * sumValue + den / 2) / den;
    const int64_t base = (static_cast<int64_t>(sumValue) - step * sumRank + n / 2) / n;
    if (step <= 0 || base < 0) return false;
    lattice.step = static_cast<uint32_t>(step);
    lattice.base = static_cast<uint32_t>(base);
    return true;
}

// Whether a lattice has the most points and steps by about the other
// level's length (four space lengths a mark apart).
inline bool StepsByUnit(const Lattice& lattice, uint32_t unit) {
    const uint32_t off = lattice.step > unit ? lattice.step - unit : unit - lattice.step;
    return lattice.steps == kMaxClusters - 1 && 4 * off < unit;
}

// Fits the lattice's base and step to the level's durations. When it
// StepsByUnit, the other level's durations measure the step as well: the
// mean of the fitted step and that length sets it when the durations lie
// about as near to its points. Gives the durations' distance (FitLattice),
// ~0 when no step is fitted or a point has none.
uint64_t FitLatticeTo(const LevelSpans& level, uint32_t unit, Lattice& lattice) {
    for (int round = 0; round < kLatticeRounds; ++round) {
        if (!RefineLattice(level, false, lattice)) return ~0ull;
    }
    const uint64_t fitted = FitLattice(level, lattice);
    if (!StepsByUnit(lattice, unit)) return fitted;
    Lattice leaning = lattice;
    leaning.step = (lattice.step + unit) / 2;
    for (int round = 0; round < kLatticeRounds; ++round) {
        if (!RefineLattice(level, true, leaning)) return fitted;
    }
    const uint64_t leant = FitLattice(level, leaning);
    if (leant == ~0ull || (fitted != ~0ull && 4 * leant > 5 * fitted)) return fitted;
    lattice = leaning;
    return leant;
}

// Whether a finer lattice reads the level better than the coarsest that
// fits: its durations lie much nearer to their points, or it StepsByUnit
// and they lie nearer.
bool IsFinerFit(const Lattice& lattice, uint64_t distance, uint64_t coarsest, uint32_t unit) {
    return 5 * distance < 2 * coarsest || (distance < coarsest && StepsByUnit(lattice, unit));
}

// A level beside one of a single length may hold up to four lengths that
// step evenly and lie too close for a receiver's jitter to leave gaps
// between them. When its durations fall into no clean clusters, or into
// two or more, they are laid on lattices from their shortest to their
// longest, from as many points as the level has clusters up to four: each
// lattice is fitted to the durations (FitLatticeTo), every point must be
// taken, and the nearest lattice that IsFinerFit than the coarsest wins.
// Neighbours then part halfway between its points rather than at the gaps
// that jitter leaves. Gives whether the level has clusters; a lattice is
// not taken when the clock does not resolve its step (then the level's own
// clusters stand).
bool LayOnLattice(const PulseBuffer& pulses, CodeFormingWork& work, const Frame& frame, bool marks,
                  const Clusters& single, bool clustered, Clusters& clusters) {
    if (clustered && clusters.count < 2) return true;
    const LevelSpans level = GatherLevel(pulses, work, frame, marks);
    const uint32_t range = clusters.highest - clusters.lowest;
    const uint32_t unit = (single.shortest + single.longest) / 2;
    const uint32_t fewest = clustered ? static_cast<uint32_t>(clusters.count) - 1 : 1;
    // Clean clusters stand unless a finer lattice, laid from the level's
    // extremes, takes every point.
    uint32_t finer = 0;  // bit `steps` for each such lattice
    for (uint32_t steps = fewest + 1; clustered && steps < kMaxClusters; ++steps) {
        if (FitLattice(level, Lattice{clusters.lowest, range / steps, steps}) != ~0ull) finer |= 1u << steps;
    }
    if (clustered && finer == 0) return true;
    Lattice best = {0, 0, 0};
    uint64_t coarsest = ~0ull, bestDistance = ~0ull;
    for (uint32_t steps = fewest; steps < kMaxClusters; ++steps) {
        Lattice lattice = {clusters.lowest, range / steps, steps};
        if (lattice.step <= 4 * frame.tickUs) break;
        if (clustered && steps > fewest && (finer & (1u << steps)) == 0) continue;
        const uint64_t distance = FitLatticeTo(level, unit, lattice);
        if (distance == ~0ull || lattice.step <= 4 * frame.tickUs) continue;
        if (coarsest == ~0ull) {
            coarsest = distance;
        } else if (distance >= bestDistance || !IsFinerFit(lattice, distance, coarsest, unit)) {
            continue;
        }
        bestDistance = distance;
        best = lattice;
    }
    if (coarsest == ~0ull) return clustered;
    clusters.count = static_cast<int>(best.steps) + 1;
    for (int k = 0; k < clusters.count; ++k) clusters.upper[k] = best.base + k * best.step + best.step / 2;
    return true;
}

inline int Rank(const Clusters& clusters, uint32_t value) {
    int rank = 0;
    while (rank + 1 < clusters.count && value > clusters.upper[rank]) ++rank;
    return rank;
}

// num / den rounded, when it lies within `slack` of 1, 2 or 3 times den;
// else 0.
uint8_t WholeUnits(int32_t num, int32_t den, int32_t slack) {
    if (num <= 0) return 0;
    const int32_t units = (2 * num + den) / (2 * den);
    if (units < 1 || units > 3) return 0;
    const int32_t error = num > units * den ? num - units * den : units * den - num;
    return error <= slack ? static_cast<uint8_t>(units) : 0;
}

// Bi-phase: the shortest marks and the shortest spaces are one half-bit
// each, the receiver lengthening marks by as much as it shortens spaces, so
// their sum is two units and their difference twice the stretch. Each
// interval is then one to three units, within 0.45 of a unit and the
// clock's step; the frame is spelt as half-bits, one byte each (1 for a
// mark), into `halves`. Gives their number, or 0 when an interval is none
// of those or no interval is two units.
int SpellHalves(const PulseBuffer& pulses, const CodeFormingWork& work, const Frame& frame, uint8_t* halves) {
    const int32_t m1 = static_cast<int32_t>(frame.marks.shortest);
    const int32_t s1 = static_cast<int32_t>(frame.spaces.shortest);
    const int32_t den = m1 + s1;
    if (m1 == 0 || s1 == 0) return 0;
    const int32_t stretch2 = m1 - s1;
    const int32_t slack = den * 9 / 20 + 2 * static_cast<int32_t>(frame.tickUs);
    int count = 0;
    bool anyTwo = false;
    for (int i = frame.first; i < frame.end; ++i) {
        const bool mark = IsMark(pulses, frame, i);
        const int32_t twice = 2 * static_cast<int32_t>(work.spans[i]);
        const int units = WholeUnits(mark ? twice - stretch2 : twice + stretch2, den, slack);
        if (units == 0) return 0;
        if (units == 2) anyTwo = true;
        for (int u = 0; u < units; ++u) halves[count++] = mark;
    }
    return anyTwo ? count : 0;
}

inline uint32_t Half(const uint8_t* halves, int count, int i) {
    return i < 0 || i >= count ? 0 : halves[i];  // the idle level before and after
}

struct BiphaseRead {
    bool valid;
    int doubles;
    Bits bits;
};

// Pairs the half-bits into bits, starting `phase` halves before the first
// (1: the frame begins halfway through its first bit), a bit being 1 when
// its second half is a mark. With `allowDouble` a bit of two-unit halves
// is a toggle and reads as 0; with `clearThird` the third bit reads as 0.
void ReadBiphase(const uint8_t* halves, int count, int phase, bool allowDouble, bool clearThird,
                 BiphaseRead& read) {
    read.valid = true;
    read.doubles = 0;
    read.bits.value = 0;
    read.bits.count = 0;
    int i = -phase;
    while (i < count) {
        const uint32_t a = Half(halves, count, i);
        const uint32_t b = Half(halves, count, i + 1);
        uint32_t bit = b;
        if (a != b) {
            i += 2;
        } else if (allowDouble && Half(halves, count, i + 2) != a && Half(halves, count, i + 3) != a) {
            bit = 0;
            ++read.doubles;
            i += 4;
        } else {
            read.valid = false;
            return;
        }
        if (clearThird && read.bits.count == 2) bit = 0;
        AppendBit(read.bits, bit);
    }
}

// A toggle is the bit of double length when there is one, else the third.
__attribute__((noinline)) bool ReadBiphaseFrame(const PulseBuffer& pulses, CodeFormingWork& work, const Frame& frame, Bits& bits) {
    uint8_t* halves = work.halves;
    const int count = SpellHalves(pulses, work, frame, halves);
    if (count == 0) return false;
    BiphaseRead read;
    ReadBiphase(halves, count, 0, true, false, read);
    if (!read.valid || read.doubles == 0) ReadBiphase(halves, count, 1, false, true, read);
    if (!read.valid) ReadBiphase(halves, count, 0, false, true, read);
    if (!read.valid) return false;
    bits = read.bits;
    return true;
}

inline int RankWidth(const Clusters& clusters) { return clusters.count <= 1 ? 0 : clusters.count == 2 ? 1 : 2; }

// Every interval of a level with two or more clusters gives its rank; a
// frame of one duration per level gives a 0 per space.
void ReadPulseFrame(const PulseBuffer& pulses, const CodeFormingWork& work, const Frame& frame, Bits& bits) {
    bits.value = 0;
    bits.count = 0;
    const int markWidth = RankWidth(frame.marks);
    int spaceWidth = RankWidth(frame.spaces);
    if (markWidth == 0 && spaceWidth == 0) spaceWidth = 1;
    for (int i = frame.first; i < frame.end; ++i) {
        const bool mark = IsMark(pulses, frame, i);
        const int width = mark ? markWidth : spaceWidth;
        const uint32_t rank = static_cast<uint32_t>(Rank(mark ? frame.marks : frame.spaces, work.spans[i]));
        for (int b = width - 1; b >= 0; --b) AppendBit(bits, (rank >> b) & 1);
    }
}

// A short burst whose first mark is within a fifth of the latest frame's
// leader repeats that frame.
const char* ReadShortBurst(const PulseBuffer& pulses, DecoderState& state, const uint32_t* spans, int n,
                           Frame& frame) {
    if (state.RepeatLeader == 0 || n < 1) return kEmptyCode;
    const int first = IsMark(pulses, frame, 0) ? 0 : 1;
    if (first >= n) return kEmptyCode;
    const uint32_t mark = spans[first];
    const uint32_t difference = mark > state.RepeatLeader ? mark - state.RepeatLeader : state.RepeatLeader - mark;
    return 5 * difference <= state.RepeatLeader ? state.LastIrCode : kEmptyCode;
}

// The code of the burst from its stamps, by the steps above. Out of line,
// so that its records are off the stack while the service log is written.
__attribute__((noinline)) const char* FormFromStamps(const PulseBuffer& pulses, DecoderState& state,
                                                     CodeFormingWork& work, int n, uint64_t hz) {
    Frame frame;
    frame.idleLow = pulses.Entries[n].Level == 0;
    uint32_t* spans = work.spans;
    MeasureSpans(pulses, n, hz, spans, frame.tickUs);
    frame.floorUs = frame.tickUs + kJitterUs;
    if (n <= kShortBurstLast) return ReadShortBurst(pulses, state, spans, n, frame);

    FindFrame(pulses, spans, n, frame);
    FindLeader(pulses, spans, frame);
    // Both levels are clustered whatever the first gives: the bi-phase
    // reading needs each level's shortest durations, not clean clusters.
    const bool enough = frame.end - frame.first >= kDataMinIntervals;
    const bool marksClustered = enough && ClusterLevel(pulses, work, frame, true, frame.marks);
    const bool spacesClustered = enough && ClusterLevel(pulses, work, frame, false, frame.spaces);
    Bits bits;
    const bool biphase = enough && ReadBiphaseFrame(pulses, work, frame, bits);
    bool clustered = marksClustered && spacesClustered;
    if (!biphase && enough && marksClustered && frame.marks.count == 1) {
        clustered = LayOnLattice(pulses, work, frame, false, frame.marks, spacesClustered, frame.spaces);
    } else if (!biphase && enough && spacesClustered && frame.spaces.count == 1) {
        clustered = LayOnLattice(pulses, work, frame, true, frame.spaces, marksClustered, frame.marks);
    }
    if (biphase || clustered) {
        if (!biphase) ReadPulseFrame(pulses, work, frame, bits);
        PublishCode(state, bits.value, bits.count, work.codeText);
        state.RepeatLeader = frame.leader;
    } else {
        state.LastIrCode[0] = 0;
        state.RepeatLeader = 0;
    }
    work.shiftCoded = biphase;
    return state.LastIrCode;
}

}  // namespace

const char* FormRobustCode(const PulseBuffer& pulses, DecoderState& state, Real countsPerSecond,
                           CodeFormingWork& work, ServiceLog& log) {
    int n = pulses.LastEdgeIndex;
    if (n > kPulseBufferSize - 1) n = kPulseBufferSize - 1;
    const int64_t rate = RoundToInt64(countsPerSecond);
    if (n < 1 || rate < 1) return kEmptyCode;
    // The interval list for the log first: the spans take its place.
    bool logged = false;
    if (log.enabled && n > kShortBurstLast) {
        FillIntervalTimes(pulses, static_cast<int16_t>(n), countsPerSecond, work.IntervalList);
        logged = WriteLogBurst(log, work.IntervalList, static_cast<int16_t>(n));
    }
    const char* code = FormFromStamps(pulses, state, work, n, static_cast<uint64_t>(rate));
    if (logged) WriteLogCode(log, code, work.shiftCoded, true);
    return code;
}
