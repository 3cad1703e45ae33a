// The resident scheduler in the simulated PC: chaining of the timer,
// keyboard and DOS-idle hooks, the admission of deferred work, the DOS
// context around it, and the entry's own checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "config/settings.h"
#include "ir/capture.h"
#include "ir/serial_port.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_context.h"
#include "platform/handlers.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "resident/scheduler.h"
#include "sim/devices/uart8250.h"
#include "startup/installation.h"
#include "startup/processor_check.h"
#include "tests/support/installed_program.h"

namespace {

using sim::kMs;

constexpr uint64_t kTick = 55 * kMs;

using test::BackToProgram;
using test::BecomeShell;
using test::Foreground;
using Installed = test::InstalledProgram;

// A request as the capture hook leaves it when a burst ends with DOS busy.
void RequestExecution(Program& p) {
    DisableInterrupts();
    SuspendReception(p.serial);
    p.flags.ExecuteRequest = 1;
    EnableInterrupts();
}

TEST(Scheduler, DeferredExecutionWaitsForDosThenRunsInTheProgramsContext) {
    // What keeps DOS from being entered: InDOS, or the critical-error flag
    // while DOS asks Abort/Retry/Fail (InDOS reads 0 then).
    for (bool criticalError : {false, true}) {
        SCOPED_TRACE(criticalError ? "critical-error flag" : "InDOS");
        Installed installed;
        sim::SimPc& pc = installed.pc();
        installed.Run([&](Program& p) {
            Foreground foreground = BecomeShell(pc);
            uint64_t dosFree = pc.Now() + 300 * kMs;
            if (criticalError) {
                pc.SetCriticalErrorFlag(1);
                pc.At(dosFree, [&pc] { pc.SetCriticalErrorFlag(0); });
            } else {
                pc.InDosWindow(pc.Now(), dosFree);
            }
            pc.RunUntil(pc.Now() + 1);
            RequestExecution(p);
            uint32_t ticks = pc.TickCount();

            pc.RunUntil(dosFree - 1);
            EXPECT_GE(pc.TickCount() - ticks, 4u) << "ticks go on meanwhile";
            EXPECT_EQ(p.flags.ExecuteRequest, 1);
            EXPECT_EQ(p.serial.ReceptionEnabled, 0);

            pc.RunUntil(dosFree + kTick + kMs);
            EXPECT_EQ(p.flags.ExecuteRequest, 0);
            EXPECT_EQ(p.serial.ReceptionEnabled, 1);
            EXPECT_EQ(GetPsp(), foreground.psp);
            EXPECT_EQ(GetDta(), foreground.dta);
            BackToProgram(p);
        });
    }
}

TEST(Scheduler, TimerServesTheSaveFirstAndTheIdleHookTheExecution) {
    Installed installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        // DOS free: one item per tick, the save first.
        DisableInterrupts();
        p.flags.SaveRequest = 1;
        p.flags.ExecuteRequest = 1;
        EnableInterrupts();
        uint32_t ticks = pc.TickCount();
        while (pc.TickCount() == ticks) WaitForInterrupt();
        EXPECT_EQ(p.flags.SaveRequest, 0);
        EXPECT_EQ(p.flags.ExecuteRequest, 1);
        // The save ran within that tick (it waited for a button in vain);
        // the execution goes on the next one.
        ticks = pc.TickCount();
        while (pc.TickCount() == ticks) WaitForInterrupt();
        EXPECT_EQ(p.flags.ExecuteRequest, 0);

        // DOS waiting for console input: the idle hook serves, execution first.
        pc.SetInDos(1);
        DisableInterrupts();
        p.flags.SaveRequest = 1;
        p.flags.ExecuteRequest = 1;
        EnableInterrupts();
        pc.RunUntil(pc.Now() + 3 * kTick);
        EXPECT_EQ(p.flags.SaveRequest, 1) << "the timer does not serve while InDOS is set";
        EXPECT_EQ(p.flags.ExecuteRequest, 1);
        pc.IdleCallAt(pc.Now());
        pc.RunUntil(pc.Now() + kMs);
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(p.flags.SaveRequest, 1);
        pc.IdleCallAt(pc.Now());
        pc.RunUntil(pc.Now() + kMs);
        EXPECT_EQ(p.flags.SaveRequest, 0);
        pc.SetInDos(0);
    });
}

struct Admission {
    const char* what;
    volatile uint8_t SchedulerFlags::*flag;  // null: the critical-error flag
    bool timerServes;
    bool idleServes;
};

const Admission kAdmissions[] = {
    {"CaptureBusy", &SchedulerFlags::CaptureBusy, false, false},
    {"KeyboardBusy", &SchedulerFlags::KeyboardBusy, false, false},
    {"TimerBusy", &SchedulerFlags::TimerBusy, false, false},
    {"IdleBusy", &SchedulerFlags::IdleBusy, true, false},
    {"critical error", nullptr, false, false},
};

TEST(Scheduler, BusyFlagsHoldBackTheDeferredWork) {
    for (const Admission& a : kAdmissions) {
        SCOPED_TRACE(a.what);
        Installed installed;
        sim::SimPc& pc = installed.pc();
        int previousIdleCalls = 0;
        installed.Run([&](Program& p) {
            // The handler that was on 28h before the program, reached through 61h.
            SetVector(0x61, pc.RegisterHandler([&] { ++previousIdleCalls; }, p.dos.ProgramPsp, "previous idle"));
            auto hold = [&](uint8_t value) {
                DisableInterrupts();
                if (a.flag != nullptr) p.flags.*a.flag = value;
                if (a.flag == nullptr) pc.SetCriticalErrorFlag(value);
                EnableInterrupts();
            };
            hold(1);
            RequestExecution(p);
            pc.RunUntil(pc.Now() + 2 * kTick);
            EXPECT_EQ(p.flags.ExecuteRequest, a.timerServes ? 0 : 1) << "timer";

            RequestExecution(p);
            pc.SetInDos(1);
            pc.IdleCallAt(pc.Now());
            pc.RunUntil(pc.Now() + kMs);
            EXPECT_EQ(p.flags.ExecuteRequest, a.idleServes ? 0 : 1) << "idle";
            EXPECT_EQ(previousIdleCalls, 1) << "the previous idle handler is called in any case";
            pc.SetInDos(0);
            hold(0);
            pc.RunUntil(pc.Now() + 2 * kTick);
            EXPECT_EQ(p.flags.ExecuteRequest, 0) << "served once nothing holds it back";
        });
    }
}

TEST(Scheduler, ATickDuringTheTimersOwnWorkOnlyChains) {
    Installed installed;
    sim::SimPc& pc = installed.pc();
    int works = 0;
    uint32_t ticksDuringWork = 0;
    installed.Run([&](Program& p) {
        // Own work that runs for a while with interrupts on, as a save that
        // waits for the remote's button does.
        static std::function<void()> slow;
        slow = [&] {
            ++works;
            uint32_t ticks = pc.TickCount();
            EnableInterrupts();
            pc.AdvanceBy(10 * kTick);
            DisableInterrupts();
            ticksDuringWork = pc.TickCount() - ticks;
        };
        DisableInterrupts();
        p.scheduler.TimerHook.work = [](void*) { slow(); };
        EnableInterrupts();
        uint32_t ticks = pc.TickCount();
        while (pc.TickCount() == ticks) WaitForInterrupt();
        pc.RunUntil(pc.Now() + kMs);
        DisableInterrupts();
        p.scheduler.TimerHook.work = HookWork<Program, TimerHookWork>;
        EnableInterrupts();
    });
    EXPECT_EQ(works, 1);
    EXPECT_GE(ticksDuringWork, 9u) << "the nested ticks reach the BIOS";
}

TEST(Scheduler, KeysReachTheForegroundDuringDosWorkAndDeferredWork) {
    Installed installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        uint64_t t = pc.Now();
        pc.InDosWindow(t + 10 * kMs, t + 200 * kMs);
        pc.PressKey(0x1E61, 0x1E, t + 50 * kMs);   // a, with DOS busy
        pc.IdleCallAt(t + 100 * kMs);
        pc.PressKey(0x3062, 0x30, t + 150 * kMs);  // b
        pc.PressKey(0x2E63, 0x2E, t + 250 * kMs);  // c, DOS free
        RequestExecution(p);
        pc.RunUntil(t + 400 * kMs);
        EXPECT_EQ(pc.KeyBuffer(), (std::vector<KeyCode>{0x1E61, 0x3062, 0x2E63}));
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(p.flags.KeyboardBusy, 0);
        pc.ClearKeyBuffer();
    });
}

// An NEC frame: 9 ms mark, 4.5 ms space, 32 bits, stop bit; 68 changes.
std::vector<std::chrono::nanoseconds> NecFrame() {
    using std::chrono::microseconds;
    std::vector<std::chrono::nanoseconds> d{microseconds(9000), microseconds(4500)};
    for (int bit = 0; bit < 32; ++bit) {
        d.push_back(microseconds(562));
        d.push_back(microseconds(bit % 3 == 0 ? 1687 : 562));
    }
    d.push_back(microseconds(562));
    return d;
}

TEST(Scheduler, ABurstDuringInDosIsExecutedAtTheFirstTickWithDosFree) {
    for (uint8_t timing : {kTimingAuto, kTimingRtc, kTimingTime}) {
        SCOPED_TRACE(TimingSourceNames[timing]);
        Installed installed(timing);
        sim::SimPc& pc = installed.pc();
        installed.Run([&](Program& p) {
            uint64_t t = pc.Now();
            uint64_t dosFree = t + 400 * kMs;
            pc.InDosWindow(t, dosFree);
            uint64_t burstEnd = pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t + 20 * kMs, NecFrame(), true);
            // Pressed during the capture, released after it (the simulated
            // controller keeps one code only).
            pc.PressKey(0x1E61, 0x1E, t + 40 * kMs, 150 * kMs);
            // While the request waits, reception is off: this burst is lost.
            pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t + 200 * kMs,
                                std::vector<std::chrono::nanoseconds>(11, std::chrono::microseconds(1000)), false);
            uint32_t ticks = pc.TickCount();

            pc.RunUntil(dosFree - kMs);
            EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
            EXPECT_EQ(p.flags.ExecuteRequest, 1);
            EXPECT_EQ(p.serial.ReceptionEnabled, 0);
            EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{0x1E61});
            EXPECT_GE(pc.TickCount() - ticks, 6u);

            pc.RunUntil(dosFree + kTick + kMs);
            EXPECT_EQ(p.flags.ExecuteRequest, 0);
            EXPECT_EQ(p.serial.ReceptionEnabled, 1);
            EXPECT_EQ(p.flags.CaptureBusy, 0);
            EXPECT_GT(dosFree, burstEnd);
            pc.ClearKeyBuffer();
        });
    }
}

TEST(Scheduler, ADosIdleCallAfterABurstServesItThoughInDosIsSet) {
    Installed installed;
    sim::SimPc& pc = installed.pc();
    installed.Run([&](Program& p) {
        uint64_t t = pc.Now();
        pc.SetInDos(1);
        uint64_t burstEnd = pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t + 20 * kMs, NecFrame(), true);
        pc.IdleCallAt(t + 30 * kMs);  // comes in once the capture is over
        pc.RunUntil(burstEnd + 30 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
        EXPECT_EQ(p.flags.ExecuteRequest, 0);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        pc.SetInDos(0);
    });
}

// Two hooks that share a region: the second one entered while the first runs
// would overwrite its stack.
TEST(HookEntry, RefusesARegionThatIsInUse) {
    sim::SimPc pc;
    static Hook outer, inner;
    static volatile uint8_t outerBusy, innerBusy;
    EXPECT_THROW(pc.RunProcess("C:\\T.EXE", "",
                               [] {
                                   outer = Hook{};
                                   inner = Hook{};
                                   outer.busy = &outerBusy;
                                   inner.busy = &innerBusy;
                                   outer.regionTop = inner.regionTop = 0x8000;
                                   inner.work = [](void*) {};
                                   outer.work = [](void*) { RaiseInterrupt(0x66); };
                                   SetVector(0x65, HookEntryAddress(outer));
                                   SetVector(0x66, HookEntryAddress(inner));
                                   RaiseInterrupt(0x65);
                               }),
                 sim::SimFailure);
}

}  // namespace
