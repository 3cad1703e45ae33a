// TIMTEST.EXE: proves the hook entry stub on a real (or emulated) PC. Hooks
// the timer interrupt with a stub that calls the previous handler first and
// then counts ticks on a painted stack region of its own; waits about one
// second; unhooks; reports the count, the deepest stack use and "OK" on the
// screen and in TIMTEST.TXT.
#include "platform/bda.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "platform/vectors.h"

namespace {

constexpr uint16_t kRegionSize = 1000;
constexpr uint8_t kPaint = 0xA5;

struct TimerTest {
    Hook hook;
    volatile uint8_t busy;
    volatile uint32_t ticks;
    volatile uint32_t badStack;  // work entered with a wrong SS or ESP
    uint8_t region[kRegionSize];
    char report[160];
};

TimerTest test;

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// A little stack use of its own, so the depth is not only the call frame.
__attribute__((noinline)) uint32_t Mix(uint32_t value) {
    volatile uint8_t scratch[40];
    for (uint8_t i = 0; i < sizeof scratch; ++i) scratch[i] = static_cast<uint8_t>(value + i);
    return value + scratch[7];
}

void CountTick(void* context) {
    TimerTest& t = *static_cast<TimerTest*>(context);
    uint16_t ss, ds;
    uint32_t esp;
    asm volatile("movw %%ss, %0\n\tmovw %%ds, %1\n\tmovl %%esp, %2" : "=r"(ss), "=r"(ds), "=r"(esp));
    if (ss != ds || esp < NearOffset(t.region) || esp >= static_cast<uint32_t>(NearOffset(t.region) + kRegionSize)) ++t.badStack;
    Mix(t.ticks);
    t.ticks = t.ticks + 1;
}

void Print(const char* text) {
    for (; *text; ++text) BiosWriteCharacter(*text, 0x07);
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    TimerTest& t = test;
    for (uint16_t i = 0; i < kRegionSize; ++i) t.region[i] = kPaint;

    t.hook.steps = kHookCallPreviousFirst;
    t.hook.busy = &t.busy;
    t.hook.work = CountTick;
    t.hook.context = &t;
    t.hook.regionTop = static_cast<uint16_t>(NearOffset(t.region) + kRegionSize);

    DisableInterrupts();
    t.hook.previous = GetVector(0x08);
    SetVector(0x08, HookEntryAddress(t.hook));
    EnableInterrupts();

    uint32_t start = TickCount();
    while (TickCount() - start < 18) WaitForInterrupt();

    DisableInterrupts();
    SetVector(0x08, t.hook.previous);
    EnableInterrupts();
    uint32_t biosTicks = TickCount() - start;

    uint16_t deepest = kRegionSize;
    for (uint16_t i = 0; i < kRegionSize; ++i) {
        if (t.region[i] != kPaint) {
            deepest = i;
            break;
        }
    }
    uint16_t used = static_cast<uint16_t>(kRegionSize - deepest);

    // The BIOS tick count is advanced by the previous handler, which the
    // stub calls first: the two counts agree when chaining works.
    uint32_t difference = t.ticks > biosTicks ? t.ticks - biosTicks : biosTicks - t.ticks;
    bool ok = t.ticks >= 17 && difference <= 1 && t.badStack == 0 && used > 0 && used < kRegionSize;

    char* r = t.report;
    r[0] = 0;
    AppendText(r, sizeof t.report, "ticks ");
    AppendUnsigned(r, sizeof t.report, t.ticks);
    AppendText(r, sizeof t.report, " bios ");
    AppendUnsigned(r, sizeof t.report, biosTicks);
    AppendText(r, sizeof t.report, " stack ");
    AppendUnsigned(r, sizeof t.report, used);
    AppendText(r, sizeof t.report, " bad ");
    AppendUnsigned(r, sizeof t.report, t.badStack);
    AppendText(r, sizeof t.report, ok ? " OK\r\n" : " FAILED\r\n");
    Print(r);

    FileHandle file;
    if (DosCreate("TIMTEST.TXT", file) == kDosOk) {
        uint16_t done;
        DosWrite(file, r, TextLength(r), done);
        DosClose(file);
    }
    DosExit(ok ? 0 : 1);
}
