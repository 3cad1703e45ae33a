// Learning at the keyboard, end to end in the simulated PC: the hot keys
// pressed through the keyboard controller, the keys of the action recorded
// with their delays while they reach the foreground program, the save under
// the next button pressed on COM1's DSR, the command files and the index
// afterwards, and every sound signal in the speaker log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/bda.h"
#include "platform/pic8259.h"
#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/kovrin_sim.h"

namespace {

using sim::kMs;
using sim::kSecond;

// BIOS key codes: the low byte is the character, or 0 where there is none, and the high byte is
// the code the BIOS assigns. With a low byte of 0, the two hot keys can be told apart only by the
// high byte.
constexpr KeyCode kStart = 0x9000, kStop = 0x8E00;  // Ctrl with keypad plus and minus
constexpr KeyCode kA = 0x1E61, kB = 0x3062, kEnter = 0x1C0D, kX = 0x2D78, kY = 0x1579;
// kOld is in the index before each scenario and types x; kNew is unknown until a recording is
// stored under it.
constexpr uint32_t kOld = 0x00FF40BF, kNew = 0x00FF20DF;

// The keyboard controller is fed make codes, not BIOS codes. For the plain keys the make code
// equals the high byte (a: 0x1E61 and 0x1E), but not for the Ctrl combinations (0x9000 comes from
// key 0x4E), so it is looked up. A key used in a script needs an entry here.
const std::map<KeyCode, uint8_t> kMakeCodes = {{kStart, 0x4E}, {kStop, 0x4A}, {kA, 0x1E}, {kB, 0x30},
                                               {kEnter, 0x1C}, {kX, 0x2D},    {kY, 0x15}};

const std::string kIndexHeader = "[Code]\t[File]\t;[Description]\r\n";

// The whole text of a command file, used both to set files up and as the expected result, so the
// comparison is byte for byte. `steps` holds complete lines, each with its own CR LF.
std::string CommandText(uint32_t button, const std::string& steps) {
    return "[Delay]\t[Key]\tCode=" + test::NecCode(button) + "\r\n" + steps;
}

// The machine's files before learning: the old button's command and the
// index that names it.
const std::string kOldCommand = CommandText(kOld, "0\tx\r\n");
const std::string kIndex = kIndexHeader + test::NecCode(kOld) + "\tC:\\OLD.CMD\t;x\r\n";

// The speaker log from `from` on as the signals a user hears; a tone that is
// none of them shows as "?frequency/milliseconds".
struct Heard {
    std::vector<std::string> signals;
    std::vector<double> waitMs;  // how long each 50 Hz tone lasted
    std::vector<uint64_t> waitStarts;
};

// Reads the log greedily from left to right. An event is a change of frequency, with 0 for
// silence, so a tone's length is known only from the event after it.
Heard Listen(const std::vector<sim::SpeakerEvent>& log, uint64_t from) {
    std::vector<sim::SpeakerEvent> e;
    for (const sim::SpeakerEvent& event : log)
        if (event.time >= from) e.push_back(event);
    // The last event has no successor and gets -1, so it can't match a pattern that asks for a
    // fixed length.
    auto ms = [&](size_t i) { return i + 1 < e.size() ? static_cast<double>(e[i + 1].time - e[i].time) / kMs : -1.0; };
    // A negative duration accepts any length; otherwise the tone must be within 1 ms of it.
    auto is = [&](size_t i, uint16_t frequency, double duration) {
        return i < e.size() && e[i].frequency == frequency && (duration < 0 || std::fabs(ms(i) - duration) < 1.0);
    };
    Heard heard;
    for (size_t i = 0; i < e.size();) {
        // Has to be tested before the 3000 Hz tone of free length further down, which would
        // otherwise claim it: 3000 Hz at 0 ms and silence at 100 ms is "start", while silence at
        // 30 ms gives "load".
        if (is(i, 3000, 100) && is(i + 1, 0, -1)) {
            heard.signals.push_back("start");
            i += 2;
        } else if (is(i, 50, -1) && is(i + 1, 0, -1)) {
            heard.signals.push_back("wait");
            heard.waitMs.push_back(ms(i));
            heard.waitStarts.push_back(e[i].time);
            // The silence between the two beeps is part of the signal and is measured. The one
            // after the second beep may have any length, because it lasts until whatever sounds
            // next.
            i += 2;
        } else if (is(i, 1000, 50) && is(i + 1, 0, 20) && is(i + 2, 1000, 50) && is(i + 3, 0, -1)) {
            heard.signals.push_back("stored");
            i += 4;
        } else if (is(i, 300, 200) && is(i + 1, 500, 500) && is(i + 2, 0, -1)) {
            heard.signals.push_back("failed");
            i += 3;
        } else if (is(i, 3000, -1) && is(i + 1, 0, -1)) {
            heard.signals.push_back("load");
            i += 2;
        } else if (is(i, 5000, -1) && is(i + 1, 0, -1)) {
            heard.signals.push_back("key");
            i += 2;
        } else {
            // Consumes a single event, so the loop still advances and can recognise a signal that
            // begins right after the unknown tone.
            heard.signals.push_back("?" + std::to_string(e[i].frequency) + "/" + std::to_string(ms(i)));
            ++i;
        }
    }
    return heard;
}

// Schedules a scenario: times in milliseconds from a moment 10 ms after a
// tick, so the delays in ticks come out the same on every run.
class Script {
public:
    // Must be constructed while the program runs, since it waits for a live timer tick. Tick 0 is
    // then 10 ms before T(0): a key at 1000 ms falls after tick 18 (1010 / 54.925 = 18.4) and one
    // at 2000 ms after tick 36, hence the delay of 18 between them.
    Script(sim::SimPc& pc, Program& p) : pc_(pc), p_(p) {
        const uint32_t ticks = pc.TickCount();
        while (pc.TickCount() == ticks) WaitForInterrupt();
        t0_ = pc.Now() + 10 * kMs;
    }
    sim::SimPc& pc() { return pc_; }
    Program& program() { return p_; }
    uint64_t T(uint64_t ms) const { return t0_ + ms * kMs; }
    uint64_t Begin() const { return t0_; }

    // A key press and its release 20 ms later (0: held, no release).
    void Key(KeyCode key, uint64_t ms, uint64_t releaseMs = 20) {
        // `at` throws for a key without a make code, so a forgotten table entry stops the test
        // instead of pressing a wrong key.
        pc_.PressKey(key, kMakeCodes.at(key), T(ms), releaseMs * kMs);
        Later(ms + 1000);
    }
    void Button(uint32_t data, uint64_t ms) {
        pc_.PlayPinDurations(pc_.Com(1), sim::ModemPin::Dsr, T(ms), test::NecFrame(data), true);
        Later(ms + 1000);
    }
    // The action runs later, while the simulation advances, possibly in the middle of a save.
    // Whatever it captures by reference must outlive the run.
    void At(uint64_t ms, std::function<void()> action) {
        pc_.At(T(ms), std::move(action));
        Later(ms + 1000);
    }
    // The save of a stop key at `ms` with no button ends within 5 s.
    void AwaitSave(uint64_t stopMs) { Later(stopMs + 6000); }
    // Valid once everything is scheduled. A stop key at 4000 ms with a button at 5000 ms gives
    // 10000 ms, because the allowance for the save outlasts the button's own second.
    uint64_t End() const { return end_; }

private:
    // Takes the maximum, so a script may schedule its events in any order.
    void Later(uint64_t ms) { end_ = std::max(end_, T(ms)); }
    sim::SimPc& pc_;
    Program& p_;
    uint64_t t0_ = 0;
    uint64_t end_ = 0;
};

// What learning did to the disk: a new numbered file plus an index line, OLD.CMD rewritten with
// the index untouched, or neither file changed.
enum class Files { NewCommand, Replaced, Unchanged };

// One scenario and its expected outcome. `button` has two uses: it is the code expected in the
// stored file and the button pressed afterwards. `steps` may be null only with Files::Unchanged,
// where it isn't read. An empty `typed` with a nonzero button means that the press must type
// nothing.
struct LearningCase {
    const char* name;
    std::function<void(Script&)> script;
    std::vector<KeyCode> foreground;   // what the foreground program finds in its keyboard buffer
    std::vector<std::string> signals;  // everything the speaker says
    Files files;
    const char* steps;          // the stored command's step lines
    uint32_t button;                // pressed once more afterwards (0: not)
    std::vector<KeyCode> typed;     // what that press types
    double waitMs = 0;          // the 50 Hz tone's length, when it is fixed (0: not looked at)
};

// The usual course: start key, the keys at their times, stop key, then the button that names the
// action. A `buttonMs` of 0 leaves the button out, so the save has to run out of time.
void Learn(Script& s, uint32_t button, const std::vector<std::pair<KeyCode, uint64_t>>& keys, uint64_t stopMs,
           uint64_t buttonMs) {
    s.Key(kStart, 0);
    for (const auto& key : keys) s.Key(key.first, key.second);
    s.Key(kStop, stopMs);
    if (buttonMs != 0) s.Button(button, buttonMs);
    s.AwaitSave(stopMs);
}

// First delays are 16 although the key comes 18 ticks after the start key: the 100 ms start tone
// spans two ticks, and the expected values count from its end.
const LearningCase kCases[] = {
    {"ThreeKeysAtOneSecondIntervalsUnderANewButton",
     [](Script& s) { Learn(s, kNew, {{kA, 1000}, {kB, 2000}, {kEnter, 3000}}, 4000, 5000); },
     {kA, kB, kEnter}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n18\tb\r\n18\tEnter\r\n", kNew, {kA, kB, kEnter}},
    {"AKnownButtonGetsTheNewActionInItsOwnFile",
     [](Script& s) { Learn(s, kOld, {{kA, 1000}}, 2000, 3000); },
     {kA}, {"start", "wait", "stored"}, Files::Replaced, "16\ta\r\n", kOld, {kA}},
    {"StartKeyWhileAnActionPlaysIsAnOrdinaryKey",
     [](Script& s) {
         // The second x is due 40 ticks, about 2.2 s, after the first, so the hot keys at 500 and
         // 1500 ms both fall inside the playback and must reach the foreground as ordinary keys.
         s.pc().WriteFile("C:\\OLD.CMD", CommandText(kOld, "0\tx\r\n40\tx\r\n"));
         s.Button(kOld, 0);
         s.Key(kStart, 500);
         s.Key(kA, 1000);
         s.Key(kStop, 1500);
         s.At(1600, [&s] { EXPECT_EQ(s.program().flags.LearningInProgress, 0); });
     },
     {kX, kStart, kA, kStop, kX}, {"load", "key", "key"}, Files::Unchanged, nullptr, 0, {}},
    {"StopKeyAtTheDosPromptSavesFromTheIdleHook",
     [](Script& s) {
         // DOS stays marked busy until 9000 ms, which leaves the idle call at 2500 ms as the way
         // to the save. The request is therefore still pending at 2400 ms, and at 2600 ms the hook
         // is waiting for the button of 3500 ms.
         s.pc().SetInDos(1);
         Learn(s, kNew, {{kA, 1000}}, 2000, 3500);
         s.At(2400, [&s] { EXPECT_EQ(s.program().flags.SaveRequest, 1); });
         s.pc().IdleCallAt(s.T(2500));
         s.At(9000, [&s] { s.pc().SetInDos(0); });
         s.At(2600, [&s] { EXPECT_EQ(s.program().flags.IdleBusy, 1) << "the idle hook runs the save"; });
     },
     {kA}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n", kNew, {kA}},
    {"ASaveFromTheTimerHookReceivesItsButton",
     [](Script& s) {
         // The stop key at 2000 ms falls inside the busy window, so the save is put off until the
         // window closes at 2500 ms. The button arrives a second later, while the timer hook is
         // still inside the save.
         s.pc().InDosWindow(s.T(1900), s.T(2500));
         Learn(s, kNew, {{kA, 1000}}, 2000, 3500);
         s.At(2400, [&s] { EXPECT_EQ(s.program().flags.SaveRequest, 1); });
         s.At(2600, [&s] { EXPECT_EQ(s.program().flags.TimerBusy, 1) << "the timer hook runs the save"; });
     },
     {kA}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n", kNew, {kA}},
    {"AButtonPressedJustBeforeTheStartKeyIsNotRunAfterTheSave",
     [](Script& s) {
         // The busy window keeps the first press from being executed: its request is still pending
         // when recording starts. Neither an x in the foreground nor a "load" signal is expected,
         // so the request must be dropped, not merely delayed.
         s.pc().InDosWindow(s.T(0), s.T(3500));
         s.Button(kOld, 100);
         s.At(900, [&s] { EXPECT_EQ(s.program().flags.ExecuteRequest, 1); });
         s.Key(kStart, 1000);
         s.Key(kA, 2000);
         s.Key(kStop, 3000);
         s.Button(kOld, 4500);
         s.AwaitSave(3000);
     },
     {kA}, {"start", "wait", "stored"}, Files::Replaced, "16\ta\r\n", kOld, {kA}},
    {"StartPressedTwiceRecordsOnlyWhatFollowsTheSecond",
     [](Script& s) {
         // The a typed between the two start keys still reaches the foreground; only the recording
         // starts afresh, and b's delay counts from the second start.
         s.Key(kStart, 0);
         s.Key(kA, 1000);
         s.Key(kStart, 2000);
         s.Key(kB, 3000);
         s.Key(kStop, 4000);
         s.Button(kNew, 5000);
         s.AwaitSave(4000);
     },
     {kA, kB}, {"start", "start", "wait", "stored"}, Files::NewCommand, "16\tb\r\n", kNew, {kB}},
    {"AHeldKeyRecordsEveryRepeat",
     [](Script& s) {
         // Repeats are imitated by pressing the same key again without a release: 500 ms to the
         // first repeat, then 50 ms each. These fall after ticks 18, 27, 28 and 29, which gives
         // the delays 9, 1 and 1.
         s.Key(kStart, 0);
         s.Key(kA, 1000, 0);
         s.Key(kA, 1500, 0);
         s.Key(kA, 1550, 0);
         s.Key(kA, 1600, 20);
         s.Key(kStop, 2500);
         s.Button(kNew, 3500);
         s.AwaitSave(2500);
     },
     {kA, kA, kA, kA}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n9\ta\r\n1\ta\r\n1\ta\r\n", kNew, {kA, kA, kA, kA}},
    {"KeysTypedAheadStayAndAreNotRecorded",
     [](Script& s) {
         s.Key(kX, 0);
         s.Key(kY, 200);
         s.Key(kStart, 1000);
         s.Key(kA, 2000);
         s.Key(kStop, 3000);
         s.Button(kNew, 4000);
         s.AwaitSave(3000);
     },
     {kX, kY, kA}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n", kNew, {kA}},
    {"HotKeysAtTheEndOfTheKeyboardBufferWrapAround",
     [](Script& s) {
         // The buffer's last slot is next: the start key lands there, the
         // stop key in the first slot after the wrap.
         s.pc().Poke16((kBdaSegment << 4) + kBdaKeyHead, kBdaKeyBufferEnd - 4);
         // Equal head and tail mean an empty buffer. At two bytes a key, x takes the slot at the
         // end minus 4 and the start key the last one; once the start key is taken out, a fills
         // that slot and the stop key wraps.
         s.pc().Poke16((kBdaSegment << 4) + kBdaKeyTail, kBdaKeyBufferEnd - 4);
         s.Key(kX, 0);
         s.Key(kStart, 1000);
         s.Key(kA, 2000);
         s.Key(kStop, 3000);
         s.Button(kNew, 4000);
         s.AwaitSave(3000);
     },
     {kX, kA}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n", kNew, {kA}},
    // The button's capture, counter-timed with interrupts off for longer
    // than half a tick, costs one timer tick, as on a PC: b's delay is 26.
    {"AButtonPressedWhileRecordingIsNotExecuted",
     [](Script& s) {
         // From 1000 to 2500 ms are 27 ticks, less the one lost to the capture. The known button
         // must produce neither its x nor a "load" signal.
         s.Button(kOld, 1500);
         Learn(s, kNew, {{kA, 1000}, {kB, 2500}}, 3500, 4500);
     },
     {kA, kB}, {"start", "wait", "stored"}, Files::NewCommand, "16\ta\r\n26\tb\r\n", kNew, {kA, kB}},
    {"NoButtonWithinTheWait", [](Script& s) { Learn(s, kNew, {{kA, 1000}}, 2000, 0); },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kOld, {kX}, 90 * 54.925},
    {"TheTimerStoppedEndsTheWaitAtOnce",
     [](Script& s) {
         // Bit 0 of the master mask is IRQ 0, the timer. The other bits are kept so that the
         // keyboard and COM1 go on working. Without ticks the wait can't be counted out, and it is
         // expected to end after about 100 ms.
         s.At(1900, [&s] { s.pc().BusWrite(kPicMasterMask, static_cast<uint8_t>(s.pc().BusRead(kPicMasterMask) | 0x01)); });
         Learn(s, kNew, {{kA, 1000}}, 2000, 0);
         // Ticks must be back before the final press, since playback types its keys from the timer
         // hook.
         s.At(3000, [&s] { s.pc().BusWrite(kPicMasterMask, static_cast<uint8_t>(s.pc().BusRead(kPicMasterMask) & ~0x01)); });
     },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kOld, {kX}, 100},
    {"AnEmptyRecordingStoresNothing", [](Script& s) { Learn(s, kNew, {}, 1000, 2000); },
     {}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kNew, {}},
    {"AFullDiskKeepsTheOldAction",
     [](Script& s) {
         // Set only after the recording has begun, and lifted at 8500 ms, well after the save has
         // failed, so the old action can be tried with normal conditions.
         s.At(1500, [&s] { s.pc().SetDiskFree(0); });
         Learn(s, kOld, {{kA, 1000}}, 2000, 3000);
         s.At(8500, [&s] { s.pc().SetDiskFree(-1); });
     },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kOld, {kX}},
    {"AFullDiskCreatesNoCommand",
     [](Script& s) {
         // Same condition with an unknown button: neither a command file nor an index line may be
         // left behind, and the button must type nothing.
         s.At(1500, [&s] { s.pc().SetDiskFree(0); });
         Learn(s, kNew, {{kA, 1000}}, 2000, 3000);
         s.At(8500, [&s] { s.pc().SetDiskFree(-1); });
     },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kNew, {}},
    {"AReadOnlyCommandFileKeepsItsAction",
     [](Script& s) {
         // 0x01 is the DOS read-only attribute. It stays set to the end, as playing the old action
         // only reads the file.
         s.pc().SetFileAttributes("C:\\OLD.CMD", 0x01);
         Learn(s, kOld, {{kA, 1000}}, 2000, 3000);
     },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kOld, {kX}},
    {"WithoutAnIndexNoCommandIsCreated",
     [](Script& s) {
         // The index vanishes during the recording and is written back before the checks, so it is
         // the list of command files that shows whether anything was created.
         s.At(1500, [&s] { std::remove(s.pc().HostPath("C:\\KOVRIN.LST").c_str()); });
         Learn(s, kNew, {{kA, 1000}}, 2000, 3000);
         s.At(8500, [&s] { s.pc().WriteFile("C:\\KOVRIN.LST", kIndex); });
     },
     {kA}, {"start", "wait", "failed"}, Files::Unchanged, nullptr, kNew, {}},
};

// Everything in the root that isn't one of the program's own four files, so a stray temporary file
// would make a scenario fail as well.
std::vector<std::string> CommandFiles(sim::SimPc& pc) {
    std::vector<std::string> names;
    for (const std::string& name : pc.ListDirectory("C:\\"))
        if (name != "KOVRIN.EXE" && name != "KOVRIN.KEY" && name != "KOVRIN.INI" && name != "KOVRIN.LST")
            names.push_back(name);
    return names;
}

// Found by googletest through the argument's namespace; failure messages then show the scenario's
// name instead of the raw bytes of the struct.
void PrintTo(const LearningCase& c, std::ostream* os) { *os << c.name; }

class Learning : public testing::TestWithParam<LearningCase> {};

// The script mostly schedules events; RunUntil then plays them, and the checks look at the
// keyboard buffer, the speaker, the disk and finally the button itself.
TEST_P(Learning, Scenario) {
    const LearningCase& c = GetParam();
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    pc.WriteFile("C:\\OLD.CMD", kOldCommand);
    pc.WriteFile("C:\\KOVRIN.LST", kIndex);
    installed.Run([&](Program& p) {
        Script s(pc, p);
        c.script(s);
        // Read after the script has been set up, because a script may replace OLD.CMD, but before
        // any scheduled event runs.
        const std::string oldCommand = pc.ReadFile("C:\\OLD.CMD");
        pc.RunUntil(s.End());
        // An ASSERT leaves only this lambda, which is enough to skip checks that mean nothing
        // while a recording is still open.
        ASSERT_EQ(p.flags.LearningInProgress, 0);

        // Nothing reads keys during a scenario, so the buffer holds all that the foreground would
        // have received; recognised hot keys must be missing from it.
        EXPECT_EQ(pc.KeyBuffer(), c.foreground);
        const Heard heard = Listen(pc.SpeakerLog(), s.Begin());
        EXPECT_EQ(heard.signals, c.signals);
        if (c.waitMs != 0) {
            ASSERT_EQ(heard.waitMs.size(), 1u);
            // The allowance is slightly more than one tick. The full wait is 90 ticks, 90 * 54.925
            // = 4943 ms.
            EXPECT_NEAR(heard.waitMs[0], c.waitMs, 60);
        }

        std::vector<std::string> files = CommandFiles(pc);
        switch (c.files) {
        case Files::NewCommand: {
            ASSERT_EQ(files.size(), 2u) << "one new command file beside OLD.CMD";
            // The order of the directory listing isn't relied on.
            const std::string created = files[0] == "OLD.CMD" ? files[1] : files[0];
            EXPECT_EQ(pc.ReadFile("C:\\" + created), CommandText(c.button, c.steps));
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"),
                      kIndex + test::NecCode(c.button) + "\tC:\\" + created + "\t;<action>1\r\n");
            const std::string number = created.substr(0, created.size() - 4);
            EXPECT_EQ(created.substr(created.size() - 4), ".CMD");
            EXPECT_LE(std::stoul(number), 65534u);
            // Converting back and forth rejects leading zeros and trailing characters: "007" would
            // come back as "7".
            EXPECT_EQ(std::to_string(std::stoul(number)), number);
            break;
        }
        case Files::Replaced:
            EXPECT_EQ(files, std::vector<std::string>{"OLD.CMD"});
            EXPECT_EQ(pc.ReadFile("C:\\OLD.CMD"), CommandText(c.button, c.steps));
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndex);
            break;
        case Files::Unchanged:
            EXPECT_EQ(files, std::vector<std::string>{"OLD.CMD"});
            EXPECT_EQ(pc.ReadFile("C:\\OLD.CMD"), oldCommand);
            EXPECT_EQ(pc.ReadFile("C:\\KOVRIN.LST"), kIndex);
            break;
        }
        // The button now types what it stands for, without a restart.
        pc.ClearKeyBuffer();
        if (c.button != 0) {
            const uint64_t end =
                pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 20 * kMs, test::NecFrame(c.button), true);
            // Long enough for the slowest stored action, whose delays of 16 + 18 + 18 = 52 ticks
            // take about 2.9 s.
            pc.RunUntil(end + 4 * kSecond);
            EXPECT_EQ(pc.KeyBuffer(), c.typed);
            pc.ClearKeyBuffer();
        }
    });
}

// The scenario names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(, Learning, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LearningCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The Action buffer holds 1000 steps: later keys still reach the foreground
// program but are not recorded, the stop key still ends the recording, and
// the first 1000 are stored.
TEST(LearningLimit, KeysPastTheThousandthStepReachTheForegroundOnly) {
    test::InstalledProgram installed;
    sim::SimPc& pc = installed.pc();
    // An index with no entries and no OLD.CMD, so the one command file found later is the learned
    // one.
    pc.WriteFile("C:\\KOVRIN.LST", kIndexHeader);
    installed.Run([&](Program& p) {
        Script s(pc, p);
        s.Key(kStart, 0);
        std::vector<KeyCode> read;
        uint64_t ms = 1000;
        // The last two of the 1002 keys are b, which makes any step recorded past the limit
        // visible in the stored text. The buffer is emptied 15 ms after each press, before the
        // next at 30 ms; otherwise it would be full after 15 keys.
        for (int i = 0; i < 1002; ++i, ms += 30) {
            s.Key(i < 1000 ? kA : kB, ms, 10);
            // The foreground reads every key.
            s.At(ms + 15, [&] {
                for (KeyCode key : pc.KeyBuffer()) read.push_back(key);
                pc.ClearKeyBuffer();
            });
        }
        // After the loop `ms` is 1000 + 1002 * 30 = 31060, so the stop key comes at 32060 ms and
        // the button a second later.
        s.Key(kStop, ms + 1000);
        s.Button(kNew, ms + 2000);
        pc.RunUntil(s.End());

        EXPECT_EQ(read.size(), 1002u);
        EXPECT_EQ(read.back(), kB);
        EXPECT_EQ(Listen(pc.SpeakerLog(), s.Begin()).signals, (std::vector<std::string>{"start", "wait", "stored"}));
        std::vector<std::string> files = CommandFiles(pc);
        ASSERT_EQ(files.size(), 1u);
        const std::string text = pc.ReadFile("C:\\" + files[0]);
        // One heading line and 1000 steps.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1001);
        EXPECT_EQ(text.find("\tb"), std::string::npos);
        EXPECT_EQ(p.action.LearnedCount, 1000);
    });
}

}  // namespace
