/*
 * Finds the duration that parts short intervals from long ones in list[first..last] by plain
 * rescanning. FindThresholdReference measures how far each class (Low or not) spreads, picks one
 * class or both as a Selection, and derives a target count. LowBorder then climbs from zero and
 * HighBorder descends from kSearchTop until the target is met, and the threshold is the midpoint
 * of the two. HighBorder must run second, since it reads the low border and may lower it.
 */
#include "tests/ir/find_threshold_reference.h"

using namespace codeform;

namespace {

struct Selection {
    const Interval* list;
    int first;
    int last;
    bool both;
    bool low;  // the selected class when not both
    bool Has(int k) const { return both || list[k].Low == low; }
};

// A pass that counts nothing and leaves p where it was would repeat for
// ever: the search then ends with the last value it took from the list.
Real LowBorder(const Selection& s, Real target) {
    Real p = kZero;
    int n = 1;
    bool taken = false;
    Real lastTaken = kZero;
    // Each pass counts the durations equal to p and then steps to the next larger one, so a search
    // that meets its count ends one distinct value further on; past the largest value that is
    // kSearchTop.
    while (RealFromInt32(n) < target) {
        Real m = kSearchTop;
        bool found = false;
        int equal = 0;
        for (int k = s.first; k <= s.last; ++k) {
            if (!s.Has(k)) continue;
            const Real d = s.list[k].Duration;
            if (d > p && (!found || d < m)) {
                m = d;
                found = true;
            }
            if (d == p) ++equal;
        }
        n += equal;
        if (equal == 0 && m == p && RealFromInt32(n) < target) {
            if (taken) p = lastTaken;
            break;
        }
        p = m;
        if (found) {
            taken = true;
            lastTaken = m;
        }
    }
    return p;
}

Real HighBorder(const Selection& s, Real target, Real& lowBorder) {
    Real p = kSearchTop;
    int n = 1;
    bool taken = false;
    Real lastTaken = kZero;
    while (RealFromInt32(n) < target) {
        Real m = kZero;
        bool found = false;
        int equal = 0;
        for (int k = s.first; k <= s.last; ++k) {
            if (!s.Has(k)) continue;
            const Real d = s.list[k].Duration;
            if (d < p && (!found || d > m)) {
                m = d;
                found = true;
            }
            if (d == p) ++equal;
        }
        n += equal;
        if (lowBorder != kZero) {
            const Real ratio = m / lowBorder;
            if (kClusterLow < ratio && ratio < kClusterHigh) {
                // On the first pass p is still the top, so no larger value was passed: a low
                // border of 0.0018 with m also 0.0018 gives ratio 1, and both borders become
                // 0.0018 * kClusterLow.
                if (p == kSearchTop) {
                    lowBorder = lowBorder * kClusterLow;
                    p = lowBorder;
                }
                break;
            }
        }
        if (equal == 0 && m == p && RealFromInt32(n) < target) {
            if (taken) p = lastTaken;
            break;
        }
        p = m;
        if (found) {
            taken = true;
            lastTaken = m;
        }
    }
    return p;
}

}  // namespace

Real FindThresholdReference(const Interval* list, int16_t first, int16_t last, Real& a, Real& b) {
    Real min[2] = {kSearchTop, kSearchTop};
    Real max[2] = {kZero, kZero};
    bool any[2] = {false, false};
    for (int k = first; k <= last; ++k) {
        const int c = list[k].Low ? 1 : 0;
        const Real d = list[k].Duration;
        if (!any[c] || d < min[c]) min[c] = d;
        if (!any[c] || d > max[c]) max[c] = d;
        any[c] = true;
    }
    // A class with no entries keeps kSearchTop and zero, so its spread is negative and a class
    // with entries wins the comparison below.
    const Real spread0 = max[0] - min[0];
    const Real spread1 = max[1] - min[1];
    Real target = RealFromInt32(last - first) * kQuantile;
    Selection s{list, first, last, false, false};
    if (spread1 != kZero) {
        const Real ratio = spread0 / spread1;
        s.both = kSpreadRatioLow < ratio && ratio < kSpreadRatioHigh;
    }
    if (!s.both) {
        s.low = spread0 < spread1;
        target = target / kTwo;
    }
    Real lowBorder = LowBorder(s, target);
    const Real highBorder = HighBorder(s, target, lowBorder);
    const Real t = (lowBorder + highBorder) / kTwo;
    if (s.both) {
        a = t;
        b = t;
        return kZero;
    }
    a = s.low ? kZero : t;
    b = s.low ? t : kZero;
    return t;
}
