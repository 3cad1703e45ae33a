// The resident work under random interleavings in the simulated PC: for
// every seed, presses of a learned button, typed keys, InDOS windows, DOS-idle
// calls, critical-error windows and a foreground whose DOS calls take
// interrupts part-way, at random moments. The simulated PC itself fails a
// seed that enters DOS again from an interrupt or takes a stack region that
// is in use. Checked per seed: the action's keys reach the foreground whole,
// in order, once per execution and never more often than the button was
// pressed; every busy and request flag, the controllers and the
// foreground's PSP and DTA at rest at the end, and every vector as before
// once the program is gone. Every other seed runs in service mode, so that
// code forming writes the log in DOS calls that take interrupts, right before
// the lookup and load that share its work area: every code the log holds is
// the button's, whole. Prints the seeds run and the checks made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "sim/devices/pic8259.h"
#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;

constexpr KeyCode kA = 0x1E61, kB = 0x3062, kC = 0x2E63, kTyped = 0x2D78;
constexpr uint32_t kButton = 0x00FF30CF;
// KOVRIN_STRESS_SEEDS runs more for a long check.
int Seeds() {
    const char* text = std::getenv("KOVRIN_STRESS_SEEDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 100;
}
const uint64_t kScenarioLength = 1500 * kMs;

size_t g_checks = 0;
size_t g_loggedCodes = 0;

// The codes of the service log's entries, in order.
std::vector<std::string> LoggedCodes(const std::string& log) {
    std::vector<std::string> codes;
    for (size_t at = log.find("Code= "); at != std::string::npos; at = log.find("Code= ", at + 1))
        codes.push_back(log.substr(at + 6, log.find(';', at) - at - 6));
    return codes;
}

#define CHECK_EQ(a, b)    \
    do {                  \
        ++g_checks;       \
        EXPECT_EQ(a, b);  \
    } while (0)

// The action's keys as the foreground read them, typed keys left out:
// "abc" once per execution.
std::string ActionText(const std::vector<KeyCode>& read) {
    std::string text;
    for (KeyCode key : read)
        if (key != kTyped) text += static_cast<char>(key & 0xFF);
    return text;
}

void RunSeed(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](uint64_t from, uint64_t to) {
        return std::uniform_int_distribution<uint64_t>(from, to)(random);
    };
    const uint8_t timings[] = {kTimingAuto, kTimingRtc, kTimingTime};
    test::InstalledProgram installed(timings[seed % 3]);
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\P.CMD", "[Delay]\t[Key]\tCode=" + test::NecCode(kButton) + "\r\n0\ta\r\n1\tb\r\n0\tc\r\n");
    pc.WriteFile("C:\\KOVRIN.LST", "[Code]\t[File]\t;[Description]\r\n" + test::NecCode(kButton) + "\tC:\\P.CMD\t;abc\r\n");
    pc.WriteFile("C:\\DATA.TXT", std::string(600, 'd'));
    const std::vector<uint8_t> vectorsBefore = test::VectorTable(pc);
    const bool serviceMode = seed % 2 == 0;
    int presses = 0;
    std::vector<KeyCode> read;
    installed.Run([&](Program& p) {
        const test::Foreground foreground = test::BecomeShell(pc);
        const uint64_t start = pc.Now();
        // Presses at least 700 ms apart: an action of three keys is done
        // by then, whatever held it back.
        for (uint64_t t = start + pick(10, 300) * kMs; t < start + kScenarioLength; t += pick(700, 900) * kMs) {
            pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t, test::NecFrame(kButton), true);
            ++presses;
        }
        // Typed keys far enough apart, and held past any capture, for the
        // simulated keyboard controller, which keeps one code only.
        for (int i = 0; i < 6; ++i)
            pc.PressKey(kTyped, 0x2D, start + (100 + 230 * i + pick(0, 50)) * kMs, 150 * kMs);
        for (int i = 0; i < 3; ++i) {
            const uint64_t from = start + pick(0, kScenarioLength / kMs) * kMs;
            pc.InDosWindow(from, from + pick(1, 400) * kMs);
        }
        for (int i = 0; i < 4; ++i) pc.IdleCallAt(start + pick(0, kScenarioLength / kMs) * kMs);
        const uint64_t critical = start + pick(0, kScenarioLength / kMs) * kMs;
        pc.At(critical, [&pc] { pc.SetCriticalErrorFlag(1); });
        pc.At(critical + pick(1, 200) * kMs, [&pc] { pc.SetCriticalErrorFlag(0); });
        pc.SetDosTakesInterrupts(true);
        // The foreground: reads its keys and its file, in DOS calls that
        // the hooks interrupt.
        const uint64_t end = start + kScenarioLength + 1200 * kMs;
        while (pc.Now() < end) {
            KeyCode key = 0;
            while (BiosPeekKey(key)) read.push_back(BiosReadKey());
            FileHandle handle = 0;
            if (DosOpen("C:\\DATA.TXT", OpenMode::Read, handle) == kDosOk) {
                uint8_t buffer[200];
                uint16_t done = 0;
                DosRead(handle, buffer, sizeof buffer, done);
                DosClose(handle);
            }
            pc.RunUntil(pc.Now() + pick(1, 30) * kMs);
        }
        pc.SetDosTakesInterrupts(false);
        KeyCode key = 0;
        while (BiosPeekKey(key)) read.push_back(BiosReadKey());

        CHECK_EQ(p.flags.CaptureBusy, 0);
        CHECK_EQ(p.flags.TimerBusy, 0);
        CHECK_EQ(p.flags.KeyboardBusy, 0);
        CHECK_EQ(p.flags.IdleBusy, 0);
        CHECK_EQ(p.flags.ExecuteRequest, 0);
        CHECK_EQ(p.flags.SaveRequest, 0);
        CHECK_EQ(p.action.PlaybackActive, false);
        CHECK_EQ(p.action.ActionInUse, false);
        CHECK_EQ(p.serial.ReceptionEnabled, 1);
        CHECK_EQ(pc.Pic().MasterIsr(), 0);
        CHECK_EQ(pc.Pic().SlaveIsr(), 0);
        CHECK_EQ(GetPsp(), foreground.psp);
        CHECK_EQ(GetDta(), foreground.dta);
        CHECK_EQ(pc.OpenFileCount(), 0);
        test::BackToProgram(p);
    }, [serviceMode](Program& p) { p.config.ServiceMode = serviceMode ? 1 : 0; });
    // Whole actions only, in order, and no more of them than presses.
    const std::string actions = ActionText(read);
    std::string expected;
    while (expected.size() < actions.size()) expected += "abc";
    CHECK_EQ(actions, expected);
    ++g_checks;
    EXPECT_LE(actions.size() / 3, static_cast<size_t>(presses));
    ++g_checks;
    EXPECT_GE(actions.size(), 3u) << "at least one press is executed";
    size_t typed = 0;
    for (KeyCode k : read) typed += k == kTyped;
    CHECK_EQ(typed, 6u);
    // An entry is dropped while DOS is busy, so there may be fewer than
    // presses.
    if (serviceMode) {
        std::ifstream file(pc.HostPath("C:\\LOG.TXT"), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::vector<std::string> codes = LoggedCodes(log);
        ++g_checks;
        EXPECT_LE(codes.size(), static_cast<size_t>(presses));
        CHECK_EQ(codes, std::vector<std::string>(codes.size(), test::NecCode(kButton)));
        g_loggedCodes += codes.size();
    }

    CHECK_EQ(test::VectorTable(pc), vectorsBefore);
}

TEST(InterleavingStress, TheResidentWorkHoldsUnderRandomInterleavings) {
    const int seeds = Seeds();
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunSeed(static_cast<unsigned>(seed));
        if (HasFailure()) break;
    }
    if (seeds >= 2) {
        EXPECT_GT(g_loggedCodes, 0u) << "the service log's seeds log their codes";
    }
    std::printf("interleaving stress: seeds 1 to %d, %zu checks\n", seeds, g_checks);
}

}  // namespace
