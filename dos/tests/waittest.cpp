// WAITTEST.EXE: WaitMilliseconds against the clock that the timer interrupt
// keeps: the BIOS tick count for whole 65536-clock periods plus timer channel
// 0's position inside the current period. Measured with channel 0 in the
// BIOS's mode 3 and in mode 2 (the program's system-timer timing), for 10, 50
// and 200 ms. DOSBox's timing is loose, so only an error beyond a quarter
// fails; the figures are printed for the log.
#include "dos/tests/test_report.h"
#include "platform/bda.h"
#include "platform/ports.h"

using namespace dostest;

namespace {

constexpr uint32_t kTimerClock = 1193182;

// Clocks since the current period began. In mode 2 the count falls by one
// from 65536; in mode 3 it falls by two, twice per period, with the output
// high in the first half (the interrupt comes with its rising edge).
uint16_t PeriodPosition() {
    asm volatile("cli" : : : "memory");
    OutPort8(0x43, 0xC2);  // read-back: status and count of channel 0
    uint8_t status = InPort8(0x40);
    uint8_t low = InPort8(0x40);
    uint8_t high = InPort8(0x40);
    asm volatile("sti" : : : "memory");
    uint16_t count = static_cast<uint16_t>((high << 8) | low);
    uint16_t gone = static_cast<uint16_t>(0 - count);  // 65536 - count, count 0 being 65536
    if (((status >> 1) & 3) != 3) return gone;
    return static_cast<uint16_t>(gone / 2 + ((status & 0x80) ? 0 : 32768));
}

// Timer clocks since midnight; retried until no tick came between the reads.
uint64_t Now() {
    for (;;) {
        uint32_t before = TickCount();
        uint16_t position = PeriodPosition();
        uint32_t after = TickCount();
        if (before == after) return (static_cast<uint64_t>(before) << 16) + position;
    }
}

uint32_t Microseconds(uint64_t clocks) { return static_cast<uint32_t>(clocks * 1000000 / kTimerClock); }

void PrintMilliseconds(uint32_t microseconds) {
    PrintUnsigned(microseconds / 1000);
    Print(".");
    uint32_t fraction = microseconds % 1000 / 10;
    if (fraction < 10) Print("0");
    PrintUnsigned(fraction);
}

void Measure(const char* mode) {
    const uint16_t waits[] = {10, 50, 200};
    for (uint16_t ms : waits) {
        Print(mode);
        Print(" wait ");
        PrintUnsigned(ms);
        Print(" ms:");
        for (uint8_t round = 0; round < 3; ++round) {
            uint64_t start = Now();
            WaitMilliseconds(ms);
            uint32_t took = Microseconds(Now() - start);
            Print(" ");
            PrintMilliseconds(took);
            uint32_t wanted = ms * 1000u;
            uint32_t error = took > wanted ? took - wanted : wanted - took;
            if (error > wanted / 4) {
                ++Failures();
                Print(" (off by more than 25%)");
            }
        }
        Print("\n");
    }
}

void SetChannel0Mode(uint8_t command) {
    asm volatile("cli" : : : "memory");
    OutPort8(0x43, command);  // channel 0, low then high byte, count 65536
    OutPort8(0x40, 0);
    OutPort8(0x40, 0);
    asm volatile("sti" : : : "memory");
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    asm volatile("sti" : : : "memory");
    // The reference itself: 18 ticks are 18 * 65536 clocks by definition.
    uint32_t first = TickCount();
    while (TickCount() == first) WaitForInterrupt();
    uint64_t start = Now();
    while (TickCount() - first < 19) WaitForInterrupt();
    Print("reference: 18 ticks measure ");
    PrintMilliseconds(Microseconds(Now() - start));
    Print(" ms (988.66 expected)\n");

    Measure("mode 3");
    SetChannel0Mode(0x34);
    Measure("mode 2");
    SetChannel0Mode(0x36);
    Finish("WAITTEST");
}
