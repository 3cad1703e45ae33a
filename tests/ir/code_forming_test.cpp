#include "ir/code_forming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/ir/burst_builder.h"

namespace {

struct Decoder {
    PulseBuffer pulses;
    DecoderState state;
    CodeFormingWork work;
    ServiceLog log;
    Decoder() {
        ResetDecoderState(state);
        InitServiceLogDisabled(log);
    }
    std::string Form(const std::vector<uint32_t>& durations, bool firstLow = true, uint32_t hz = kPitHz) {
        BuildBurst(pulses, durations, firstLow, hz);
        return FormIrCode(pulses, state, RealFromUint32(hz), work, log);
    }
};

// A pulse-width frame: the pulses carry the bits (0.6 ms or 1.2 ms), the
// spaces between them are 0.6 ms.
std::vector<uint32_t> PulseWidthFrame(const std::vector<int>& bits) {
    std::vector<uint32_t> d;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i > 0) d.push_back(600);
        d.push_back(bits[i] != 0 ? 1200 : 600);
    }
    return d;
}

std::vector<int> BitsOf(uint64_t value, int count) {
    std::vector<int> bits;
    for (int i = count - 1; i >= 0; --i) bits.push_back(static_cast<int>((value >> i) & 1));
    return bits;
}

struct Press {
    std::vector<uint32_t> durations;
    bool firstLow;
    uint32_t hz;
    const char* code;
    bool shiftCoded;  // checked for bursts that give a code
};

struct Sequence {
    const char* name;
    std::vector<Press> presses;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

std::vector<int> Biphase3175(int toggle) { return {1, 1, toggle, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1}; }

std::vector<uint32_t> Joined(std::vector<uint32_t> first, const std::vector<uint32_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A 4 ms first interval ahead of an 11-bit pulse-width frame.
std::vector<uint32_t> FourMsLead() { return Joined({4000, 600}, PulseWidthFrame(BitsOf(0x5A3, 11))); }

class WorkedExamples : public ::testing::TestWithParam<Sequence> {};

TEST_P(WorkedExamples, GiveTheirCodes) {
    auto decoder = std::make_unique<Decoder>();
    int index = 0;
    for (const Press& press : GetParam().presses) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(decoder->Form(press.durations, press.firstLow, press.hz), press.code);
        if (press.code[0] != 0) {
            EXPECT_EQ(decoder->work.shiftCoded, press.shiftCoded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodeForming, WorkedExamples,
    ::testing::Values(
        Sequence{"NecTwiceThenRepeats",
                 {{NecFrame(0x20DF10EF), true, kPitHz, "20DF10EF", false},
                  {NecFrame(0x20DF10EF), true, kPitHz, "20DF10EF", false},
                  {NecRepeat(), true, kPitHz, "", false},
                  {NecRepeat(), true, kPitHz, "20DF10EF", false},
                  {NecRepeat(), true, kPitHz, "20DF10EF", false},
                  {NecFrame(0x20DF10EF), true, kPitHz, "20DF10EF", false},
                  {NecRepeat(), true, kPitHz, "", false}}},
        Sequence{"NecInvertedLevels", {{NecFrame(0x20DF10EF), false, kPitHz, "20DF10EF", false}}},
        Sequence{"NecOnRtcCounts",
                 {{NecFrame(0x20DF10EF), true, kRtcHz, "20DF10EF", false},
                  {NecRepeat(), true, kRtcHz, "", false},
                  {NecRepeat(), true, kRtcHz, "20DF10EF", false}}},
        Sequence{"BiphaseBothToggles",
                 {{BiphaseFrame(Biphase3175(0)), true, kPitHz, "3175", true},
                  {BiphaseFrame(Biphase3175(1)), true, kPitHz, "3175", true},
                  {BiphaseFrame(Biphase3175(0)), false, kRtcHz, "3175", true}}},
        // Every code of the same length: only the digits the bits need.
        Sequence{"PulseCodeLengths",
                 {{PulseWidthFrame(BitsOf(0xA5C, 12)), true, kPitHz, "A5C", false},
                  {PulseWidthFrame(BitsOf(0x1B3C5A697ull, 33)), true, kPitHz, "1B3C5A697", false},
                  // 70 bits: the first 6 are shifted out of the register.
                  {PulseWidthFrame([] {
                       std::vector<int> bits = BitsOf(0x2A, 6);
                       for (int b : BitsOf(0xF0E1D2C3B4A59687ull, 64)) bits.push_back(b);
                       return bits;
                   }()),
                   true, kPitHz, "F0E1D2C3B4A59687", false}}},
        // 20 bi-phase bits: only the last 15 are kept.
        Sequence{"ShiftCodeCutTo15Bits",
                 {{BiphaseFrame(BitsOf(0xB5A6D, 20)), true, kPitHz, "5A6D", true}}},
        // A first interval over 3 ms is dropped when it is a Low one, and
        // otherwise kept as a bit.
        Sequence{"LowFirstIntervalOver3msDropped",
                 {{FourMsLead(), true, kPitHz, "5A3", false}, {FourMsLead(), false, kPitHz, "DA3", false}}},
        // A shift-coded burst with long leaders clears LongFrame: the
        // repeat-like bursts after it are only too short.
        Sequence{"ShiftCodeClearsLongFrame",
                 {{NecFrame(0x20DF10EF), true, kPitHz, "20DF10EF", false},
                  {Joined({9000, 4500}, BiphaseFrame(BitsOf(0x9C3AE5B12D6Bull, 48))), true, kPitHz, "2D6B", true},
                  {NecRepeat(), true, kPitHz, "", false},
                  {NecRepeat(), true, kPitHz, "", false}}},
        // 25 intervals coded in the spaces: bits 1, 2 and 5 are always 0.
        Sequence{"ShortSpaceCodeFixedBits",
                 {{[] {
                       std::vector<uint32_t> d;
                       for (int b : BitsOf(0xBF5, 12)) {
                           d.push_back(560);
                           d.push_back(b != 0 ? 1690 : 560);
                       }
                       d.push_back(560);
                       return d;
                   }(),
                   true, kPitHz, "375", false}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST(CodeForming, ElevenChangesGiveNothingAndKeepLongFrame) {
    auto decoder = std::make_unique<Decoder>();
    ASSERT_EQ(decoder->Form(NecFrame(0x20DF10EF)), "20DF10EF");
    ASSERT_TRUE(decoder->state.LongFrame);
    decoder->state.RepeatArmed = false;
    EXPECT_EQ(decoder->Form(std::vector<uint32_t>(10, 560)), "");
    EXPECT_TRUE(decoder->state.RepeatArmed);
    EXPECT_TRUE(decoder->state.LongFrame);
    EXPECT_STREQ(decoder->state.LastIrCode, "20DF10EF");
    // Twelve changes do give a code, and recompute LongFrame.
    EXPECT_NE(decoder->Form(PulseWidthFrame(BitsOf(0x5A, 6))), "");
    EXPECT_FALSE(decoder->state.LongFrame);
}

TEST(CodeForming, FourChangesWithAShortLeaderAreNoRepeat) {
    auto decoder = std::make_unique<Decoder>();
    ASSERT_EQ(decoder->Form(NecFrame(0x20DF10EF)), "20DF10EF");
    decoder->state.RepeatArmed = false;
    EXPECT_EQ(decoder->Form({4000, 2250, 560}), "");
    EXPECT_TRUE(decoder->state.RepeatArmed);
    // So the next true repeat is the first one again.
    EXPECT_EQ(decoder->Form(NecRepeat()), "");
    EXPECT_EQ(decoder->Form(NecRepeat()), "20DF10EF");
}

TEST(CodeForming, RepeatWithoutALongFrameIsTooShort) {
    auto decoder = std::make_unique<Decoder>();
    ASSERT_EQ(decoder->Form(PulseWidthFrame(BitsOf(0xA5C, 12))), "A5C");
    EXPECT_EQ(decoder->Form(NecRepeat()), "");
    EXPECT_EQ(decoder->Form(NecRepeat()), "");
    EXPECT_STREQ(decoder->state.LastIrCode, "A5C");
}

// The information class keeps too few intervals for the quantile (most of its
// intervals are gaps that compaction drops) while the other class is regular:
// the low-border search runs out of values and must still end.
TEST(CodeForming, SparseInformationClassEndsTheSearch) {
    auto decoder = std::make_unique<Decoder>();
    std::vector<uint32_t> d;
    for (int i = 0; i < 40; ++i) {
        d.push_back(500);
        if (i == 39) break;
        d.push_back(i == 10 ? 600 : i == 20 || i == 30 ? 1800 : 8000);
    }
    // Three spaces remain: short, long, long.
    EXPECT_EQ(decoder->Form(d), "3");
    EXPECT_FALSE(decoder->work.shiftCoded);
}

TEST(CodeForming, EveryIntervalDroppedGivesTheImpliedBit) {
    auto decoder = std::make_unique<Decoder>();
    EXPECT_EQ(decoder->Form(std::vector<uint32_t>(12, 8000)), "1");
    EXPECT_TRUE(decoder->work.shiftCoded);
}

TEST(CodeForming, ConstantsAreTheBinary64Literals) {
    using namespace codeform;
    const struct {
        Real value;
        double literal;
    } cases[] = {{kRepeatLeader, 0.005},   {kLongLeaderFirst, 0.005},  {kLongLeaderSecond, 0.003},
                 {kDroppedInterval, 0.0075}, {kFirstIntervalDrop, 0.003}, {kSearchTop, 100.0},
                 {kZero, 0.0},             {kQuantile, 0.25},        {kSpreadRatioLow, 0.7142857},
                 {kSpreadRatioHigh, 1.4},  {kClusterLow, 0.8},       {kClusterHigh, 1.25},
                 {kTwo, 2.0}};
    for (const auto& c : cases) {
        uint64_t bits;
        std::memcpy(&bits, &c.literal, sizeof bits);
        EXPECT_EQ(c.value.bits, bits) << c.literal;
    }
}

}  // namespace
