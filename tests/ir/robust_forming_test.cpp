#include "ir/robust_forming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/ir/burst_builder.h"

namespace {

typedef std::vector<uint32_t> Levels;

struct Former {
    PulseBuffer pulses;
    DecoderState state;
    CodeFormingWork work;
    ServiceLog log;
    Former() {
        ResetDecoderState(state);
        InitServiceLogDisabled(log);
    }
    std::string Form(const Levels& durations, bool firstLow = true, uint32_t hz = kPitHz) {
        BuildBurst(pulses, durations, firstLow, hz);
        return FormRobustCode(pulses, state, RealFromUint32(hz), work, log);
    }
};

std::string FormOnce(const Levels& durations, bool firstLow = true, uint32_t hz = kPitHz) {
    auto former = std::make_unique<Former>();
    return former->Form(durations, firstLow, hz);
}

// What a receiver does to a frame: marks longer by `stretch`, the spaces
// after them shorter by as much.
Levels Stretched(Levels levels, uint32_t stretch) {
    for (size_t i = 0; i + 1 < levels.size(); i += 2) {
        levels[i] += stretch;
        levels[i + 1] -= stretch;
    }
    levels.back() += stretch;
    return levels;
}

Levels Join(Levels a, uint32_t gapUs, const Levels& b) {
    a.push_back(gapUs);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pulse width: a 2.4 ms leader, marks of 1.2 ms (1) or 0.6 ms (0), spaces
// of 0.6 ms, no stop mark.
Levels PulseWidth(uint32_t value, int bits) {
    Levels d = {2400, 600};
    for (int i = bits - 1; i >= 0; --i) {
        d.push_back(((value >> i) & 1) != 0 ? 1200 : 600);
        d.push_back(600);
    }
    d.pop_back();
    return d;
}

// Pulse distance without a leader: 500 us marks, spaces of 1 ms (0) or
// 2 ms (1), a stop mark.
Levels PulseDistance(uint64_t value, int bits, uint32_t leaderMark = 0) {
    Levels d;
    if (leaderMark != 0) d = {leaderMark, 4000};
    for (int i = bits - 1; i >= 0; --i) {
        d.push_back(500);
        d.push_back(((value >> i) & 1) != 0 ? 2000 : 1000);
    }
    d.push_back(500);
    return d;
}

// Mode-0 frames with a 444 us unit: leader 6 + 2 units, start bit 1, mode
// 000, the double-length toggle, 16 bits; a 1 is a mark then a space.
Levels Rc6Frame(uint32_t value, int toggle) {
    std::vector<bool> halves(6, true);
    halves.push_back(false);
    halves.push_back(false);
    auto bit = [&](int one, int units) {
        for (int u = 0; u < units; ++u) halves.push_back(one != 0);
        for (int u = 0; u < units; ++u) halves.push_back(one == 0);
    };
    bit(1, 1);
    for (int i = 0; i < 3; ++i) bit(0, 1);
    bit(toggle, 2);
    for (int i = 15; i >= 0; --i) bit((value >> i) & 1, 1);
    while (!halves.back()) halves.pop_back();
    Levels d;
    for (size_t i = 0; i < halves.size();) {
        size_t j = i;
        while (j < halves.size() && halves[j] == halves[i]) ++j;
        d.push_back(static_cast<uint32_t>((j - i) * 444));
        i = j;
    }
    return d;
}

// Four spaces of 278, 444, 611 and 778 us after 167 us marks: two bits each.
Levels TwoBitSymbols(uint32_t value) {
    const uint32_t spaces[4] = {278, 444, 611, 778};
    Levels d = {417, 278};
    for (int i = 11; i >= 0; --i) {
        d.push_back(167);
        d.push_back(spaces[(value >> (2 * i)) & 3]);
    }
    d.push_back(167);
    return d;
}

std::vector<int> Rc5Bits(int toggle) { return {1, 1, toggle, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1}; }

TEST(RobustForming, CodesOfKnownFrames) {
    const struct {
        const char* name;
        Levels burst;
        const char* code;
    } cases[] = {
        // The pulse-distance frame reads as the default former reads it.
        {"pulse distance with leader", NecFrame(0x20DF10EF), "20DF10EF"},
        {"pulse width, marks carry the bits", PulseWidth(0xB38, 12), "B38"},
        {"pulse distance without leader", PulseDistance(0x5A3, 12), "5A3"},
        // The first bit is 1, the third a toggle that reads 0.
        {"bi-phase from halfway through its first bit", BiphaseFrame(Rc5Bits(1)), "3175"},
        // A bit is 1 when its second half is a mark, so this frame, sent
        // as start 1, mode 000, toggle, 0x12F3, reads inverted: 0 111, the
        // toggle as 0, 0xED0C.
        {"bi-phase with a double-length bit", Rc6Frame(0x12F3, 1), "0EED0C"},
        {"four space lengths, two bits each", TwoBitSymbols(0x9C3A1B), "9C3A1B"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormOnce(c.burst), c.code) << c.name;
}

// Every press of a button gives its code at every clock, either polarity,
// and with the receiver's mark stretch; toggles change nothing, and
// buttons that differ in one bit stay apart.
TEST(RobustForming, OneCodePerButtonWhateverTheReceiverAndClock) {
    const struct {
        const char* name;
        Levels a, sameButton, otherButton;
    } buttons[] = {
        {"NEC-style", NecFrame(0x20DF10EF), NecFrame(0x20DF10EF), NecFrame(0x20DF10EE)},
        {"pulse width", PulseWidth(0x5A3B7, 20), PulseWidth(0x5A3B7, 20), PulseWidth(0x5A3B6, 20)},
        {"bi-phase toggle", BiphaseFrame(Rc5Bits(0)), BiphaseFrame(Rc5Bits(1)),
         BiphaseFrame({1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0})},
        {"double-length toggle", Rc6Frame(0x0C4D, 0), Rc6Frame(0x0C4D, 1), Rc6Frame(0x0C4C, 0)},
        {"two-bit symbols", TwoBitSymbols(0x2C3035), TwoBitSymbols(0x2C3035), TwoBitSymbols(0x2C3034)},
    };
    const uint32_t clocks[] = {kPitHz, kRtcHz, 90000000};
    const uint32_t stretches[] = {0, 50, 150};
    for (const auto& b : buttons) {
        const std::string code = FormOnce(b.a);
        ASSERT_FALSE(code.empty()) << b.name;
        EXPECT_NE(FormOnce(b.otherButton), code) << b.name;
        for (uint32_t hz : clocks) {
            for (uint32_t stretch : stretches) {
                // Quarter-millisecond symbols are beyond the clock of 8192 Hz.
                if (hz == kRtcHz && b.name == std::string("two-bit symbols")) continue;
                for (bool firstLow : {true, false}) {
                    EXPECT_EQ(FormOnce(Stretched(b.sameButton, stretch), firstLow, hz), code)
                        << b.name << " at " << hz << " Hz, stretch " << stretch << (firstLow ? "" : ", inverted");
                }
            }
        }
    }
}

// A receiver's jitter leaves single durations far out in their level, and
// a coarse clock rounds durations of one length a step up or down: neither
// changes the code. Each case's jitter is on the durations of its clean
// frame, listed by interval.
TEST(RobustForming, JitterOutliersChangeNoCode) {
    const struct {
        const char* name;
        Levels frame;
        std::vector<std::pair<size_t, int>> jitter;  // interval, microseconds added
        uint32_t hz;
    } cases[] = {
        // One-marks 1.2 ms: two close together, one 190 us above them.
        {"pulse width, a far one-mark", PulseWidth(0x0C1, 12), {{10, -130}, {12, -115}, {24, 75}}, kPitHz},
        // The last zero-mark 100 us below the others.
        {"pulse width, a low zero-mark", PulseWidth(0x0C1, 12), {{22, -100}}, kPitHz},
        // Marks of one length, one of them 100 us above the others.
        {"pulse distance, a far mark", NecFrame(0x20DF10EF), {{10, 100}}, kPitHz},
        // At 8192 Hz the one-marks land on 8, 9 and 11 steps, the zero-marks on
        // 4 to 6: the gap of two steps within the ones parts nothing.
        {"pulse width at the RTC", PulseWidth(0x0C1, 12), {{10, -130}, {12, -100}, {24, 140}}, kRtcHz},
        // Half-bits of 444 us read as 610 and 1.1 ms, between the one- and
        // two-unit and the two- and three-unit lengths.
        {"bi-phase, lengths between units", Rc6Frame(0x0C4D, 1), {{5, 166}, {16, 210}, {8, -180}, {21, 150}},
         kRtcHz},
        // A 444 us space at 520 and a 611 us one at 545 close the gap between
        // the two lengths: the spaces are read in steps of the marks' length.
        {"four space lengths, two of them touching", TwoBitSymbols(0x9C3A1B), {{5, 76}, {15, -66}}, kPitHz},
        // The only two one-marks 200 us apart, a zero-mark 400 us below them:
        // both one-marks stay one cluster.
        {"pulse width, two one-marks far apart", PulseWidth(0x041, 12), {{10, 74}, {12, -123}, {24, 79}}, kPitHz},
        // A mark 110 us below the others, more than a quarter of itself.
        {"pulse distance, a low short mark", PulseDistance(0x5A3, 12), {{8, -110}}, kPitHz},
        // The two longest space lengths 90 us apart, under a quarter of
        // either: still four lengths.
        {"four space lengths, the longest two close", TwoBitSymbols(0x9C3A1B), {{3, 40}, {7, -40}, {13, -40}},
         kPitHz},
    };
    for (const auto& c : cases) {
        const std::string code = FormOnce(c.frame);
        ASSERT_FALSE(code.empty()) << c.name;
        Levels jittered = c.frame;
        for (const auto& j : c.jitter) jittered[j.first] += j.second;
        EXPECT_EQ(FormOnce(jittered, true, c.hz), code) << c.name;
    }
}

// Presses as a harsh receiver gives them (every duration 3% and +-60 us
// off) give their clean frame's code.
TEST(RobustForming, HarshPressesGiveTheCleanCode) {
    const struct {
        const char* name;
        Levels clean, press;
    } cases[] = {
        // The marks of both lengths spread toward each other: a lattice of
        // four mark lengths would take them all but fits them little better.
        {"pulse width", PulseWidth(0x310, 12),
         {2386, 607, 599, 603, 641, 534, 1224, 548, 1273, 619, 605, 550, 597, 583, 706, 563, 1068, 631, 551, 530,
          577, 620, 541, 588, 620}},
        // One one-space far below the others: the spaces' two lengths stand,
        // though a lattice of three would take it for a middle length.
        {"pulse distance with leader", NecFrame(0x20DFCF30),
         {9503, 4411, 588, 520, 559, 577, 557, 1695, 603, 571, 606, 562, 559, 510, 495, 613, 546, 589, 500, 1707, 586,
          1772, 527, 521, 590, 1722, 633, 1706, 603, 1762, 572, 1660, 603, 1777, 575, 1674, 528, 1399, 559, 612, 619,
          507, 583, 1680, 590, 1569, 598, 1668, 500, 1728, 550, 623, 597, 560, 571, 1647, 599, 1705, 569, 543, 591,
          563, 557, 509, 593, 558, 570}},
        // Four space lengths whose fitted step comes out too long; the marks
        // measure it too.
        {"four space lengths", TwoBitSymbols(0x2C3031),
         {380, 318, 204, 238, 188, 620, 204, 825, 219, 286, 214, 322, 156, 722, 105, 249, 172, 247, 186, 263, 215, 793,
          180, 272, 151, 511, 151}},
        // And a leader under twice the longest other mark.
        {"four space lengths, a short leader", TwoBitSymbols(0x2C3031),
         {422, 298, 156, 334, 199, 625, 118, 747, 152, 308, 139, 257, 171, 732, 184, 241, 213, 243, 200, 218, 179, 780,
          148, 236, 172, 439, 129}},
    };
    for (const auto& c : cases) {
        const std::string code = FormOnce(c.clean);
        ASSERT_FALSE(code.empty()) << c.name;
        EXPECT_EQ(FormOnce(c.press), code) << c.name;
    }
}

TEST(RobustForming, RepeatsGiveTheFramesCode) {
    Former f;
    // Short repeats of a frame with a leader: its code every time.
    EXPECT_EQ(f.Form(NecFrame(0x20DF10EF)), "20DF10EF");
    EXPECT_EQ(f.Form(NecRepeat()), "20DF10EF");
    EXPECT_EQ(f.Form(Stretched(NecRepeat(), 150), false), "20DF10EF");
    // A short burst that opens otherwise is no repeat.
    EXPECT_EQ(f.Form({4000, 2250, 560}), "");
    EXPECT_EQ(f.Form(NecRepeat()), "20DF10EF");
    // Repeats without the leader are the frame's data alone.
    const Levels withLeader = PulseDistance(0xA5C3, 16, 8400);
    const Levels withoutLeader = PulseDistance(0xA5C3, 16);
    EXPECT_EQ(f.Form(withLeader), "A5C3");
    EXPECT_EQ(f.Form(withoutLeader), "A5C3");
    // A frame without a leader arms no repeat; nor does a noise burst.
    EXPECT_EQ(f.Form(NecRepeat()), "");
    EXPECT_EQ(f.Form(NecFrame(0x20DF10EF)), "20DF10EF");
    EXPECT_EQ(f.Form({300, 7000, 2900, 150, 5100, 1234, 80, 6000, 2222, 400, 3333, 90, 4444, 700, 1500}), "");
    EXPECT_EQ(f.Form(NecRepeat()), "");
    // A short burst before any frame gives nothing.
    Former fresh;
    EXPECT_EQ(fresh.Form(NecRepeat()), "");
}

// Frames whose repeat gap is shorter than the capture's cut arrive in one
// burst: the first frame is read.
TEST(RobustForming, BurstOfSeveralFramesReadsTheFirst) {
    const Levels frame = PulseWidth(0xFFF7F, 20);
    const std::string code = FormOnce(frame);
    EXPECT_EQ(code, "FFF7F");
    EXPECT_EQ(FormOnce(Join(frame, 6000, frame)), code);
    EXPECT_EQ(FormOnce(Join(Join(frame, 6000, frame), 6000, frame)), code);
    const Levels necLike = NecFrame(0x20DF10EF);
    EXPECT_EQ(FormOnce(Join(necLike, 12000, PulseDistance(0x1, 16))), "20DF10EF");
    // Long one-spaces inside a frame are data, not gaps: no space stands
    // well above the spaces before it.
    Levels longOnes;
    for (int i = 0; i < 12; ++i) {
        longOnes.push_back(600);
        longOnes.push_back(i % 3 == 0 ? 7600 : 2500);
    }
    longOnes.push_back(600);
    EXPECT_EQ(FormOnce(longOnes), "924");
}

TEST(RobustForming, SmallestAndLargestBursts) {
    // 12 changes: a code (the spaces' five bits); 11 changes: none.
    const Levels twelve = {500, 1000, 500, 2000, 500, 1000, 500, 2000, 500, 2000, 500};
    EXPECT_EQ(FormOnce(twelve), "0B");
    EXPECT_EQ(FormOnce(Levels(twelve.begin(), twelve.end() - 1)), "");
    // 260 changes: the last 64 bits with the earlier ones folded in, so a
    // difference in the first bit still shows.
    Levels stream = PulseDistance(0, 129);
    Levels other = stream;
    other[1] = 2000;
    stream.resize(259);
    other.resize(259);
    const std::string code = FormOnce(stream);
    EXPECT_EQ(code.size(), 16u);
    EXPECT_NE(FormOnce(other), code);
}

// Durations all over the place are noise, not a code.
TEST(RobustForming, NoiseGivesNoCode) {
    uint32_t seed = 12345;
    for (int burst = 0; burst < 20; ++burst) {
        Levels noise;
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            noise.push_back(100 + (seed >> 8) % 7000);
        }
        EXPECT_EQ(FormOnce(noise), "") << burst;
    }
}

// Edges stamped in one count leave intervals of no length: a level of
// them steps nothing, and the spaces beside them read by their clusters.
TEST(RobustForming, IntervalsOfNoLength) {
    const Levels zeroMarks = {0, 500, 0, 900, 0, 1500, 0, 2600, 0, 500, 0, 900, 0, 1500, 0, 2600, 0, 500, 0, 900, 0};
    EXPECT_EQ(FormOnce(zeroMarks), "1B1B1");
}

// Bursts of every length from a few repeated lengths, with intervals of no
// length among them, at clocks from 1 kHz to 3 GHz: each gives a code of at
// most 16 hexadecimal digits or none, and nothing divides by zero or reads
// past its arrays (the sanitizer build checks the latter).
TEST(RobustForming, RandomBurstsFormWithoutFault) {
    std::mt19937 random(7);
    const uint32_t clocks[] = {kPitHz, kRtcHz, 90000000, 1000, 3000000000u};
    const uint32_t lengthTops[] = {3, 200, 3000, 2000000};
    Former f;
    for (int burst = 0; burst < 20000; ++burst) {
        Levels durations(1 + random() % 280);
        uint32_t lengths[5];
        for (uint32_t& length : lengths) length = random() % lengthTops[burst % 4];
        for (size_t i = 0; i < durations.size(); ++i) {
            durations[i] = random() % 40 == 0 ? 0 : lengths[i % 2 == 0 ? 0 : 1 + random() % 4] + random() % 100;
        }
        const std::string code = f.Form(durations, (random() & 1) != 0, clocks[random() % 5]);
        ASSERT_LE(code.size(), 16u) << burst;
        ASSERT_EQ(std::strspn(code.c_str(), "0123456789ABCDEF"), code.size()) << burst;
    }
}

// The first entry of the first burst after start-up may hold the idle
// level: the interval before the first mark is passed over.
TEST(RobustForming, IdleLevelBeforeTheFirstMark) {
    Levels withIdle = NecFrame(0x20DF10EF);
    withIdle.insert(withIdle.begin(), 2000);
    EXPECT_EQ(FormOnce(withIdle, false), "20DF10EF");
}

}  // namespace
