// The PulseBuffer keeps the low 32 bits of each stamp: whole stamps read back
// from them, for every source's range, as long as each follows the one
// before by less than 2^32 counts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ir/pulse_buffer.h"

namespace {

TEST(PulseBuffer, StampsReadBackWholeFromTheirLowBits) {
    const struct {
        const char* name;
        std::vector<int64_t> stamps;
    } cases[] = {
        {"system timer", {0, 5, 0x7FFFFFFF}},
        {"across 2^32 and 2^33", {(1ll << 32) - 3, (1ll << 32) - 1, 1ll << 32, (1ll << 32) + (1ll << 31), (1ll << 33) + 5}},
        {"RTC count through zero", {-(1ll << 31), -5, -1, 0, 3}},
        {"the largest step", {7, 7 + (1ll << 32) - 1, 7 + 2 * ((1ll << 32) - 1)}},
        {"counter above 2^62", {1ll << 62, (1ll << 62) + 1024, (1ll << 62) + (1ll << 32), (1ll << 62) + (1ll << 33) - 1024}},
    };
    auto pulses = std::make_unique<PulseBuffer>();
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.stamps.size(); ++i)
            StorePulse(*pulses, static_cast<int16_t>(i), static_cast<uint8_t>(i % 2 == 0 ? 0x10 : 0), c.stamps[i]);
        PulseStamps stamps = ReadPulseStamps(*pulses);
        for (size_t i = 0; i < c.stamps.size(); ++i) EXPECT_EQ(NextPulseStamp(stamps), c.stamps[i]) << c.name << " " << i;
        stamps = ReadPulseStamps(*pulses);
        for (size_t i = 0; i < c.stamps.size(); ++i)
            EXPECT_EQ(NextPulseTime(stamps).bits, RealFromInt64(c.stamps[i]).bits) << c.name << " " << i;
    }
    // The capture's origin is its first reading, up to 2^32 - 1 before entry 0.
    pulses->Origin = (1ll << 40) + 9;
    pulses->Entries[0].Stamp = static_cast<uint32_t>((1ll << 40) + 8 + (1ll << 32));
    PulseStamps stamps = ReadPulseStamps(*pulses);
    EXPECT_EQ(NextPulseStamp(stamps), (1ll << 40) + 8 + (1ll << 32));
}

TEST(PulseBuffer, AStampFollowsByLessThan2To32Counts) {
    EXPECT_TRUE(StampFollows(10, 10));
    EXPECT_TRUE(StampFollows(-1, (1ll << 32) - 2));
    EXPECT_FALSE(StampFollows(-1, (1ll << 32) - 1));
    EXPECT_FALSE(StampFollows(10, 9));  // backwards, as the system timer's wrap
}

}  // namespace
