#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "ir/code_forming.h"
#include "tests/ir/find_threshold_reference.h"

namespace {

Real FromDouble(double value) {
    Real r;
    std::memcpy(&r.bits, &value, sizeof r.bits);
    return r;
}
double ToDouble(Real value) {
    double d;
    std::memcpy(&d, &value.bits, sizeof d);
    return d;
}
Real Step(Real value, int64_t ulps) { return Real{value.bits + static_cast<uint64_t>(ulps)}; }

// Lists of durations shaped to reach every branch of the search: few
// distinct values with many equal ones, nearly equal values a few units in
// the last place apart, zero durations, one sparse class beside a regular
// one (the searches run out of values), real bursts' jittered counts, and
// values on the edges of the single-cluster window.
class SearchLists {
public:
    explicit SearchLists(uint32_t seed) : random_(seed) {}

    int Fill(Interval* list) {
        const int shape = Pick(0, 6);
        const int count = Pick(0, 3) == 0 ? Pick(0, 20) : Pick(1, 259);
        const int lowPattern = Pick(0, 3);
        for (int k = 0; k < count; ++k) {
            list[k].Low = lowPattern == 0 ? (k % 2 == 0) : lowPattern == 1 ? (k % 2 == 1) : Pick(0, 1) == 1;
        }
        for (int k = 0; k < count; ++k) list[k].Duration = Value(shape, list[k].Low, k);
        return count;
    }

    Real Value(int shape, bool low, int k) {
        switch (shape) {
            case 0: {  // a small palette
                static const double palette[] = {0.0, 0.00056, 0.00169, 0.000889, 0.001778, 0.0045, 0.0025};
                return FromDouble(palette[Pick(0, 6)]);
            }
            case 1:  // nearly equal values
                return Step(FromDouble(Pick(0, 1) ? 0.00056 : 0.00169), Pick(-3, 3));
            case 2:  // the times of a burst in counts, divided, then subtracted
            {
                const double f = Pick(0, 1) ? 1193180.0 : 8192.0;
                const double t0 = Pick(0, 400000);
                const double nominal = Pick(0, 1) ? 560e-6 : 1690e-6;
                const double t1 = t0 + std::floor(nominal * f) + Pick(-1, 1);
                return FromDouble(t1 / f - t0 / f);
            }
            case 3:  // one regular class, one sparse and spread class
                if (low) return FromDouble(0.0005);
                return Pick(0, 9) == 0 ? FromDouble(Pick(1, 7500) * 1e-6) : FromDouble(0.0005);
            case 4:  // all distinct
                return FromDouble(std::uniform_real_distribution<double>(0.0, 0.0075)(random_));
            case 5:  // zeros beside a few values, now and then a time stamp that went back
                if (Pick(0, 30) == 0) return FromDouble(-0.0002);
                return Pick(0, 2) == 0 ? FromDouble(0.0) : FromDouble(Pick(0, 1) ? 0.0001 : 0.0003);
            default:  // bi-phase-like: both classes short and long
                return FromDouble((Pick(0, 1) ? 889e-6 : 1778e-6) * (1.0 + 1e-3 * Pick(-2, 2)) + k * 0.0);
        }
    }

    // Values on the edges of the window 0.8 < m / border < 1.25.
    void AddWindowEdges(Interval* list, int count, Real border) {
        for (int k = 0; k < count; ++k) {
            if (Pick(0, 5) != 0) continue;
            const Real edge = Pick(0, 1) ? border * codeform::kClusterLow : border * codeform::kClusterHigh;
            list[k].Duration = Step(edge, Pick(-6, 6));
        }
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    std::mt19937 random_;
};

TEST(FindThreshold, MatchesTheStraightforwardSearchBitForBit) {
    auto work = std::make_unique<CodeFormingWork>();
    auto copy = std::make_unique<Interval[]>(kPulseBufferSize);
    SearchLists lists(12345);
    for (int round = 0; round < 20000; ++round) {
        const int count = lists.Fill(work->IntervalList);
        if (round % 3 == 0) {
            Real a, b;
            FindThresholdReference(work->IntervalList, 0, static_cast<int16_t>(count - 1), a, b);
            const Real border = a.bits != 0 ? a : b;
            if (ToDouble(border) > 0 && ToDouble(border) < 1) lists.AddWindowEdges(work->IntervalList, count, border);
        }
        const int first = count > 4 && round % 5 == 0 ? lists.Pick(0, 3) : 0;
        const int last = count - 1;
        std::memcpy(copy.get(), work->IntervalList, sizeof(Interval) * kPulseBufferSize);
        Real a1, b1, a2, b2;
        const Real r1 = FindThresholdReference(copy.get(), static_cast<int16_t>(first), static_cast<int16_t>(last), a1, b1);
        ToOrderKeys(work->IntervalList, first, last);
        const Real r2 = FindThreshold(*work, static_cast<int16_t>(first), static_cast<int16_t>(last), a2, b2);
        ASSERT_EQ(r1.bits, r2.bits) << "round " << round;
        ASSERT_EQ(a1.bits, a2.bits) << "round " << round;
        ASSERT_EQ(b1.bits, b2.bits) << "round " << round;
    }
}

TEST(FindThreshold, ClusterWindowDecidesAsTheQuotient) {
    std::mt19937 random(99);
    std::uniform_real_distribution<double> borders(1e-6, 0.0075);
    for (int round = 0; round < 2000; ++round) {
        const Real border = FromDouble(borders(random));
        ClusterWindow window;
        PrepareClusterWindow(window, border);
        for (const Real edge : {border * codeform::kClusterLow, border * codeform::kClusterHigh}) {
            for (int step = -12; step <= 12; ++step) {
                const Real m = Step(edge, step);
                const Real q = m / border;
                const bool expected = codeform::kClusterLow < q && q < codeform::kClusterHigh;
                ASSERT_EQ(InClusterWindow(window, m), expected) << ToDouble(border) << " " << step;
            }
        }
        EXPECT_FALSE(InClusterWindow(window, codeform::kZero));
        EXPECT_TRUE(InClusterWindow(window, border));
    }
}

// Hand-made lists for the ends of the two border searches.
TEST(FindThreshold, SearchesEndWhenTheSelectionRunsOut) {
    auto work = std::make_unique<CodeFormingWork>();
    Interval* list = work->IntervalList;
    // 40 equal pulses, 3 spaces: the quantile needs more spaces than exist.
    int count = 0;
    for (int i = 0; i < 40; ++i) list[count++] = Interval{FromDouble(0.0005), true};
    for (double d : {0.0006, 0.0018, 0.0018}) list[count++] = Interval{FromDouble(d), false};
    Real a, b;
    ToOrderKeys(list, 0, count - 1);
    Real r = FindThreshold(*work, 0, static_cast<int16_t>(count - 1), a, b);
    // The low border stops at the largest space; the high border then finds
    // it inside the single-cluster window, which moves both to 0.8 of it.
    EXPECT_EQ(ToDouble(r), 0.0018 * 0.8);
    EXPECT_EQ(ToDouble(a), 0.0018 * 0.8);
    EXPECT_EQ(ToDouble(b), 0.0);

    // Only zero durations selected: the low border reaches no value and stays
    // at its top; the high border counts the zeros down to 0.
    count = 0;
    for (int i = 0; i < 40; ++i) list[count++] = Interval{FromDouble(0.0005), true};
    for (int i = 0; i < 2; ++i) list[count++] = Interval{FromDouble(0.0), false};
    ToOrderKeys(list, 0, count - 1);
    r = FindThreshold(*work, 0, static_cast<int16_t>(count - 1), a, b);
    EXPECT_EQ(ToDouble(r), 50.0);

    // Only negative durations selected (time stamps that went back): the low
    // border reaches none; the high border passes them all, comes to 0 and
    // goes on below it again until the count is reached.
    count = 0;
    for (int i = 0; i < 40; ++i) list[count++] = Interval{FromDouble(0.0005), true};
    for (double d : {-0.0002, -0.0001, -0.0003}) list[count++] = Interval{FromDouble(d), false};
    Real a1, b1;
    const Real r1 = FindThresholdReference(list, 0, static_cast<int16_t>(count - 1), a1, b1);
    ToOrderKeys(list, 0, count - 1);
    r = FindThreshold(*work, 0, static_cast<int16_t>(count - 1), a, b);
    EXPECT_EQ(r.bits, r1.bits);
    EXPECT_EQ(a.bits, a1.bits);
    EXPECT_EQ(b.bits, b1.bits);
    EXPECT_EQ(ToDouble(r), (100.0 - 0.0003) / 2);
}

}  // namespace
