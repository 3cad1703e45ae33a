// The robust code former: one code per button whatever the receiver's
// jitter, the timing source's rate and the receiver's polarity, and whatever
// a toggle bit does. Formed from the burst alone, like the default former,
// but from its structure rather than from fixed time limits:
//   - the level the burst ends on is the idle level, so either polarity
//     reads alike;
//   - a burst that holds several frames is cut at the first long space and
//     its first frame read;
//   - a first mark well above every other mark is a leader and carries no
//     bits, so a repeat frame without a leader reads like the full frame;
//   - the marks and the spaces are clustered separately (sorted, cut where
//     neighbours lie more than a quarter apart and further than the clock's
//     resolution and two receivers' jitter), each interval then stands for
//     its cluster's rank;
//   - a frame whose intervals each fall on one to three half-bit units of
//     its shortest marks and spaces, with some two, and whose half-bits pair
//     up as bi-phase, is read into bits; a double-length bit (a toggle)
//     reads as 0, and without one the third bit does;
//   - otherwise every interval of a level with two or more clusters gives
//     its rank as one or two bits; a level beside one of a single length
//     whose lengths may lie closer than jitter leaves gaps between is read
//     on an evenly stepped lattice fitted to its durations, when that fits
//     them much better than its clusters;
//   - a short burst after a frame that opens with the same leader mark gives
//     that frame's code.
// Integer arithmetic on microseconds throughout; scratch lives in the work
// record, as for the default former.
#pragma once
#include "ir/code_forming.h"

const char* FormRobustCode(const PulseBuffer& pulses, DecoderState& state, Real countsPerSecond,
                           CodeFormingWork& work, ServiceLog& log);
