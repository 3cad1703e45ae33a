/*
 * Drives the simulated PC's interrupt machinery from the program's side: tests put handlers in the
 * vector table, let simulated time pass and check what ran, how often and with which interrupt
 * flag. Hardware requests start at the timer or a UART, pass the interrupt controller and its
 * masks, and reach whatever address the vector holds at that moment. RaiseInterrupt clears the
 * interrupt flag for the handler and restores it on return, while CallInterrupt leaves it alone.
 * The platform calls work on the current machine, so a SimPc has to exist before they are used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/devices/pic8259.h"
#include "sim/devices/pit8254.h"
#include "sim/sim_pc.h"

namespace {

using sim::kMs;
using sim::kSecond;

// A hook on `vector` that logs its name and then calls the handler that
// was there before, as a chaining TSR does.
FarPtr Hook(sim::SimPc& pc, uint8_t vector, const std::string& name, std::vector<std::string>& log) {
    // The old address must be read before SetVector overwrites it; read afterwards, the hook would
    // chain to itself. The lambda copies the name and the address but holds the log by reference,
    // so the log has to outlive the last interrupt that reaches the hook.
    FarPtr previous = GetVector(vector);
    FarPtr mine = pc.RegisterHandler(
        [&log, name, previous] {
            log.push_back(name + (InterruptsEnabled() ? "+IF" : "-IF"));
            CallInterrupt(previous);
        },
        pc.ShellPsp(), name);
    SetVector(vector, mine);
    return previous;
}

TEST(SimInterrupts, ChainRunsLastHookedFirstAndEndsInTheBios) {
    sim::SimPc pc;
    std::vector<std::string> log;
    Hook(pc, 0x1C, "first", log);
    Hook(pc, 0x1C, "second", log);
    RaiseInterrupt(0x1C);
    EXPECT_EQ(log, (std::vector<std::string>{"second-IF", "first-IF"}));
    EXPECT_TRUE(InterruptsEnabled());  // iret gave IF back
}

TEST(SimInterrupts, CallInterruptLeavesTheInterruptFlagAsItIs) {
    sim::SimPc pc;
    bool seen = false;
    FarPtr handler = pc.RegisterHandler([&] { seen = InterruptsEnabled(); }, pc.ShellPsp());
    CallInterrupt(handler);
    EXPECT_TRUE(seen);
    DisableInterrupts();
    CallInterrupt(handler);
    EXPECT_FALSE(seen);
    EXPECT_FALSE(InterruptsEnabled());
}

TEST(SimInterrupts, HandlerThatEnablesInterruptsGetsFlagRestoredOnReturn) {
    sim::SimPc pc;
    FarPtr handler = pc.RegisterHandler([] { EnableInterrupts(); }, pc.ShellPsp());
    SetVector(0x60, handler);
    DisableInterrupts();
    RaiseInterrupt(0x60);
    EXPECT_FALSE(InterruptsEnabled());
}

TEST(SimInterrupts, TimerTicksComeFromPitChannelZeroAtAbout18Hz) {
    sim::SimPc pc;
    pc.RunUntil(10 * kSecond);
    // 10 s of 1193180 Hz / 65536.
    EXPECT_EQ(TickCount(), 182u);
    EXPECT_EQ(pc.InterruptCount(0x08), 182u);
    // The BIOS timer handler raises 0x1C once per tick, so both counts agree.
    EXPECT_EQ(pc.InterruptCount(0x1C), 182u);
}

TEST(SimInterrupts, NoDeliveryWhileInterruptsAreDisabled) {
    sim::SimPc pc;
    DisableInterrupts();
    // 500 ms hold nine timer periods of about 54.9 ms. None is delivered, but the controller keeps
    // the request, and EnableInterrupts delivers it before returning: the count is 1 with no
    // further time passing.
    pc.AdvanceTo(500 * kMs);
    EXPECT_EQ(TickCount(), 0u);
    EXPECT_TRUE(pc.Pic().InterruptPending());
    EnableInterrupts();
    // Edge-triggered: the missed ticks are one request.
    EXPECT_EQ(TickCount(), 1u);
}

TEST(SimInterrupts, MaskedLineIsNotDelivered) {
    sim::SimPc pc;
    // Setting bit 0 masks IRQ 0; reading the mask first keeps the other lines as they were.
    OutPort8(0x21, static_cast<uint8_t>(InPort8(0x21) | 0x01));
    pc.RunUntil(1 * kSecond);
    EXPECT_EQ(TickCount(), 0u);
}

TEST(SimInterrupts, TickCountWrapsAtMidnight) {
    sim::SimPc pc;
    // A day has 0x1800B0 ticks, so this is the last count before midnight. The tick at about 55 ms
    // turns it into 0 and sets the midnight flag at 0040:0070.
    pc.SetTickCount(0x1800AF);
    pc.RunUntil(60 * kMs);
    EXPECT_EQ(TickCount(), 0u);
    EXPECT_EQ(pc.Peek8(FarPtr{0x40, 0x70}), 1);
}

TEST(SimInterrupts, ProductTimerHookRunsOnEveryTickWithInterruptsOff) {
    sim::SimPc pc;
    std::vector<std::string> log;
    Hook(pc, 0x08, "timer", log);
    // 200 ms / 54.9 ms is 3.6, hence three ticks.
    pc.RunUntil(200 * kMs);
    EXPECT_EQ(log, (std::vector<std::string>{"timer-IF", "timer-IF", "timer-IF"}));
    EXPECT_EQ(TickCount(), 3u);  // the BIOS still counts behind the hook
}

TEST(SimInterrupts, TimerHookThatForgetsToChainStallsTheTimer) {
    sim::SimPc pc;
    int calls = 0;
    SetVector(0x08, pc.RegisterHandler([&] { ++calls; }, pc.ShellPsp()));
    pc.RunUntil(1 * kSecond);
    EXPECT_EQ(calls, 1);  // no end of interrupt: IRQ 0 stays in service
}

TEST(SimInterrupts, DispatchToNullOrUnknownAddressFails) {
    sim::SimPc pc;
    SetVector(0x60, FarPtr{0, 0});
    EXPECT_THROW(RaiseInterrupt(0x60), sim::SimFailure);
    SetVector(0x60, FarPtr{0x2000, 0x0010});
    EXPECT_THROW(RaiseInterrupt(0x60), sim::SimFailure);
}

TEST(SimInterrupts, DispatchIntoFreedBlockFails) {
    sim::SimPc pc;
    FarPtr handler{0, 0};
    pc.RunProcess("C:\\T.EXE", "", [&] {
        handler = pc.RegisterHandler([] {}, DosGetPsp(), "hook");
        // The vector outlives the program: DosExit frees the block that holds the handler, and the
        // first tick, at about 55 ms, goes through 0x1C into freed memory.
        SetVector(0x1C, handler);
        DosExit(0);
    });
    EXPECT_NE(pc.DescribeAddress(handler).find("freed"), std::string::npos);
    EXPECT_THROW(pc.RunUntil(100 * kMs), sim::SimFailure);
}

TEST(SimInterrupts, WaitForInterruptAdvancesToTheNextEvent) {
    sim::SimPc pc;
    bool fired = false;
    pc.At(3 * kMs, [&] { fired = true; });
    // WaitForInterrupt enables interrupts itself, so waiting with them off does not hang. The
    // scripted event at 3 ms comes before the first tick and is enough to end the wait.
    DisableInterrupts();
    WaitForInterrupt();
    EXPECT_TRUE(fired);
    EXPECT_EQ(pc.Now(), 3 * kMs);
    EXPECT_TRUE(InterruptsEnabled());
}

TEST(SimInterrupts, WaitWithNothingToComeIsADeadlock) {
    sim::SimPc pc;
    // Channel 0 in mode 0 counts down once and then never raises IRQ 0 again.
    OutPort8(0x43, 0x30);
    // Low byte, then high byte: a count of 16, about 13 microseconds. The first wait uses up that
    // single interrupt, and the second has no event left to advance to.
    OutPort8(0x40, 0x10);
    OutPort8(0x40, 0x00);
    WaitForInterrupt();
    EXPECT_THROW(WaitForInterrupt(), sim::SimFailure);
}

TEST(SimInterrupts, EndlessWaitHitsTheTimeLimit) {
    sim::SimPc pc;
    // The timer keeps ticking, so each wait returns normally; the limit is what ends the loop,
    // after some 36 ticks.
    pc.SetTimeLimit(2 * kSecond);
    EXPECT_THROW(
        for (;;) WaitForInterrupt(), sim::SimFailure);
}

TEST(SimInterrupts, UnclaimedPortsReadFFAndWritesAreLogged) {
    sim::SimPc pc;
    EXPECT_EQ(InPort8(0x3E8 + 6), 0xFF);
    OutPort8(0x3EC, 0x0B);
    ASSERT_EQ(pc.UnclaimedWrites().size(), 1u);
    EXPECT_EQ(pc.UnclaimedWrites()[0].port, 0x3EC);
    EXPECT_EQ(pc.UnclaimedWrites()[0].value, 0x0B);
}

TEST(SimInterrupts, ModemStatusChangeRaisesTheSerialInterrupt) {
    sim::SimPc pc;
    int calls = 0;
    uint8_t msr = 0;
    SetVector(0x0C, pc.RegisterHandler(
                        [&] {
                            ++calls;
                            // Reading the modem status register clears its delta bits and drops
                            // the UART's request. Without it the line would stay high and the next
                            // edge could not raise an interrupt.
                            msr = InPort8(0x3F8 + 6);
                            OutPort8(0x20, 0x64);  // specific EOI, level 4
                        },
                        pc.ShellPsp()));
    OutPort8(0x3F8 + 1, 0x08);  // modem-status interrupt
    OutPort8(0x3F8 + 4, 0x0B);  // DTR, RTS, OUT2
    OutPort8(0x21, static_cast<uint8_t>(InPort8(0x21) & ~0x10));
    // Starting high at 1 ms, CTS rises at 1 ms, falls at 10 ms and rises again at 14.5 ms, which
    // makes three interrupts.
    pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Cts, 1 * kMs,
                        {std::chrono::microseconds(9000), std::chrono::microseconds(4500)}, true);
    pc.RunUntil(20 * kMs);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(msr & 0x11, 0x11);  // CTS up again, delta set
}

TEST(SimInterrupts, UartOnASlaveLine) {
    sim::SimPc pc;
    sim::Uart8250& uart = pc.AddUart(0x2E8, 10);
    int calls = 0;
    SetVector(0x72, pc.RegisterHandler(
                        [&] {
                            ++calls;
                            InPort8(0x2E8 + 6);
                            OutPort8(0xA0, 0x62);
                            OutPort8(0x20, 0x62);
                        },
                        pc.ShellPsp()));
    OutPort8(0x2E8 + 1, 0x08);
    OutPort8(0x2E8 + 4, 0x08);
    OutPort8(0xA1, static_cast<uint8_t>(InPort8(0xA1) & ~0x04));
    pc.SetPinAt(uart, sim::ModemPin::Dsr, 5 * kMs, true);
    pc.RunUntil(10 * kMs);
    EXPECT_EQ(calls, 1);
}

}  // namespace
