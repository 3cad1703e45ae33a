// "-d" in the simulated PC: the timing report, the echo of keys until "Q",
// and a machine left exactly as it was, also after Ctrl-Break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/pic8259.h"
#include "sim/devices/pit8254.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

// The default settings must contain "TimingSource=Auto"; without it find gives npos and replace
// throws.
std::string SettingsWithTiming(const std::string& timing) {
    std::string settings = test::DefaultSettings();
    std::string key = "TimingSource=Auto";
    settings.replace(settings.find(key), key.size(), "TimingSource=" + timing);
    return settings;
}

// Keys arrive 100 ms apart: from a start of 1 s, five keys come at 1.0, 1.1, 1.2, 1.3 and 1.4 s.
// They are scripted before the program starts, which then meets them while it runs.
void TypeText(sim::SimPc& pc, uint64_t start, const std::vector<std::pair<KeyCode, uint8_t>>& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
        pc.PressKey(keys[i].first, keys[i].second, start + i * 100 * kMs);
}

// One machine and setting with the report line they must give. pitMode2 tells whether timer
// channel 0 is in mode 2 with a full period after the program has ended.
struct TimingCase {
    const char* name;
    sim::Processor processor;
    const char* timingSource;
    const char* report;
    bool pitMode2;
};

// Auto takes Pentium timing on a Pentium and the system timer on a 386. Asking for Pentium timing
// on a 486 falls back to the RTC.
const TimingCase kTimingCases[] = {
    {"PentiumAuto", sim::Processor::Pentium, "Auto", "Using Pentium timing.", false},
    {"PentiumTime", sim::Processor::Pentium, "Time", "Using system timer timing.", true},
    {"PentiumRtc", sim::Processor::Pentium, "RTC", "Using RTC timing.", false},
    {"I386Auto", sim::Processor::I386, "Auto", "Using system timer timing.", true},
    {"I486PentiumSetting", sim::Processor::I486, "Pentium", "Using RTC timing.", false},
};

class ForegroundRun : public testing::TestWithParam<TimingCase> {};

TEST_P(ForegroundRun, ReportsTimingEchoesKeysUntilQAndSetsEverythingBack) {
    const TimingCase& c = GetParam();
    test::KovrinSim kovrin(c.processor);
    sim::SimPc& pc = kovrin.pc();
    pc.WriteFile("C:\\KOVRIN.INI", SettingsWithTiming(c.timingSource));
    // The vectors must be copied before the start, as the comparison after the end needs the
    // untouched table.
    std::vector<uint8_t> before = test::VectorTable(pc);
    // a, the cursor-up key (two characters: 0 and its scan code), q, Q, and
    // a key after the end that nobody reads.
    TypeText(pc, 1 * kSecond, {{0x1E61, 0x1E}, {0x4800, 0x48}, {0x1071, 0x10}, {0x1051, 0x10}, {0x3062, 0x30}});

    EXPECT_EQ(kovrin.Start("-d"), 0);

    EXPECT_EQ(pc.ScreenRow(4), c.report);
    EXPECT_EQ(pc.ScreenRow(5), "Press big \"Q\" to quit");
    // The zero is added as a character of its own, because a string literal would be cut off
    // there. The H is 0x48, the scan code of the cursor key.
    EXPECT_EQ(pc.ScreenRow(6), std::string("a") + '\0' + "HqQ");
    test::ExpectSameVectors(before, test::VectorTable(pc));
    // The reload of 65536 keeps the normal tick rate, so system timer timing changes the channel's
    // mode but not the speed of the clock.
    EXPECT_EQ(pc.Pit().Mode(0) == 2 && pc.Pit().Reload(0) == 65536, c.pitMode2);
    // The last key comes after the end: only the BIOS sees it, nothing
    // reaches the freed program.
    pc.RunUntil(2 * kSecond);
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{0x3062});
    const std::vector<sim::SpeakerEvent>& speaker = pc.SpeakerLog();
    ASSERT_GE(speaker.size(), 2u);
    // The last two speaker events are one beep: 3000 Hz on, then off 20 ms later, give or take 1
    // ms.
    EXPECT_EQ(speaker[speaker.size() - 2].frequency, 3000);
    EXPECT_EQ(speaker.back().frequency, 0);
    EXPECT_NEAR(static_cast<double>(speaker.back().time - speaker[speaker.size() - 2].time), 20.0 * kMs, 1.0 * kMs);
    EXPECT_FALSE(pc.LastProcess().resident);
}

INSTANTIATE_TEST_SUITE_P(TimingSources, ForegroundRun, testing::ValuesIn(kTimingCases),
                         [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// Replaces the value up to the end of its line, so COMIRQ=4 can become COMIRQ=17 whatever the
// length of the old value. The key must be present, or replace throws.
std::string SettingsWith(std::string settings, const std::string& key, const std::string& value) {
    const size_t at = settings.find(key + "=");
    settings.replace(at, settings.find("\r\n", at) - at, key + "=" + value);
    return settings;
}

// Port settings that would hook the timer, keyboard, cascade or clock line,
// or program the system board's chips, end the start before anything is
// installed.
TEST(PortRefusal, SystemBoardLinesAndAddressesAreRefusedAtStart) {
    // 17 and -15 both have 1 in their low four bits, the number of the keyboard line, so a check
    // made after cutting the value to four bits would name the wrong number. The address rows use
    // COMNumber 0, and $00FF is the last address below $0100.
    const struct {
        const char* COMNumber;
        const char* COMADDR;
        const char* COMIRQ;
        const char* reason;
    } cases[] = {
        {"1", "$03F8", "1", "COMIRQ=1 is a system board interrupt line!"},
        {"1", "$03F8", "17", "COMIRQ=17 is a system board interrupt line!"},
        {"1", "$03F8", "-15", "COMIRQ=-15 is a system board interrupt line!"},
        {"1", "$03F8", "0", "COMIRQ=0 is a system board interrupt line!"},
        {"1", "$03F8", "2", "COMIRQ=2 is a system board interrupt line!"},
        {"1", "$03F8", "8", "COMIRQ=8 is a system board interrupt line!"},
        {"0", "$0040", "4", "COMADDR=$0040 is a system board address!"},
        {"0", "$00FF", "4", "COMADDR=$00FF is a system board address!"},
    };
    for (const auto& c : cases) {
        // The refusal must come before the foreground run and before the resident installation
        // alike.
        for (const char* run : {"-d", "-r"}) {
            SCOPED_TRACE(std::string(c.reason) + " " + run);
            test::KovrinSim kovrin;
            sim::SimPc& pc = kovrin.pc();
            std::string settings = SettingsWith(test::DefaultSettings(), "COMNumber", c.COMNumber);
            settings = SettingsWith(settings, "COMADDR", c.COMADDR);
            pc.WriteFile("C:\\KOVRIN.INI", SettingsWith(settings, "COMIRQ", c.COMIRQ));
            std::vector<uint8_t> before = test::VectorTable(pc);
            // Both masks are read before the start, since a line opened and left open would show
            // only against the old values.
            const uint8_t masks[2] = {pc.Pic().MasterMask(), pc.Pic().SlaveMask()};
            // A refused start still ends with exit code 0, so the screen text is what tells it
            // from a normal run.
            EXPECT_EQ(kovrin.Start(run), 0);
            EXPECT_EQ(pc.ScreenRow(4), "Program stopped:");
            EXPECT_EQ(pc.ScreenRow(5), c.reason);
            // Attribute 14 is yellow on black.
            EXPECT_EQ(pc.ScreenAttribute(5, 0), 14);
            test::ExpectSameVectors(before, test::VectorTable(pc));
            EXPECT_EQ(pc.Pic().MasterMask(), masks[0]);
            EXPECT_EQ(pc.Pic().SlaveMask(), masks[1]);
            EXPECT_EQ(pc.Pit().Reload(0), 65536);
            EXPECT_FALSE(pc.LastProcess().resident);
        }
    }
}

TEST(ForegroundRunBreak, CtrlBreakUndoesTheInstallationAndEndsWith255) {
    for (const char* timing : {"Auto", "RTC", "Time"}) {
        SCOPED_TRACE(timing);
        test::KovrinSim kovrin;
        sim::SimPc& pc = kovrin.pc();
        pc.WriteFile("C:\\KOVRIN.INI", SettingsWithTiming(timing));
        std::vector<uint8_t> before = test::VectorTable(pc);
        // No Q is typed, so the Ctrl-Break a second later is what ends the program.
        TypeText(pc, 1 * kSecond, {{0x1E61, 0x1E}});
        pc.CtrlBreakAt(2 * kSecond);

        EXPECT_EQ(kovrin.Start("-d"), 255);

        test::ExpectSameVectors(before, test::VectorTable(pc));
        // Only the first character is compared, which leaves open what the break prints behind it.
        EXPECT_EQ(pc.ScreenRow(6).substr(0, 1), "a");
        // Nothing of the program runs after its end: the machine idles on.
        pc.RunUntil(pc.Now() + 1 * kSecond);
    }
}

}  // namespace
