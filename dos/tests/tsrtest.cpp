// TSRTEST.EXE: proves KeepResidentImage on a real (or emulated) DOS.
//
//   TSRTEST     hooks int 60h and stays resident with only the resident part
//               of its image; the hook counts its calls in its own data and
//               writes the count to 0040:00F0 (the intra-application area)
//   TSRTEST C   raises int 60h three times; exit code 0 when the resident
//               hook counted them, 1 otherwise
//
// The hook's work and its data are resident (.text.resident and
// .bss.resident sections, as this file's code and data are otherwise
// transient) and run after the data segment was moved down over the
// transient code: it only works when the move set the data segment
// everywhere the entries read it.
#include "dos/tests/test_report.h"
#include "platform/far.h"
#include "platform/hooks.h"
#include "platform/vectors.h"

namespace {

constexpr uint8_t kVector = 0x60;
constexpr uint16_t kCountSegment = 0x40;
constexpr uint16_t kCountOffset = 0xF0;
constexpr uint16_t kRegionSize = 512;

struct ResidentTest {
    Hook hook;
    volatile uint8_t busy;
    uint16_t calls;
    uint8_t region[kRegionSize];
};

[[gnu::section(".bss.resident.tsrtest")]] ResidentTest test;

[[gnu::section(".text.resident.tsrtest")]] void CountCall(void* context) {
    ResidentTest& t = *static_cast<ResidentTest*>(context);
    WriteFar16(FarPtr{kCountSegment, kCountOffset}, ++t.calls);
}

[[noreturn]] void Install() {
    test.hook.busy = &test.busy;
    test.hook.work = CountCall;
    test.hook.context = &test;
    test.hook.regionTop = StackTop(test.region, kRegionSize);
    WriteFar16(FarPtr{kCountSegment, kCountOffset}, 0);
    SetVector(kVector, HookEntryAddress(test.hook));
    dostest::Print("TSRTEST: resident\n");
    KeepResidentImage(0);
}

[[noreturn]] void CallResident() {
    for (int i = 0; i < 3; ++i) RaiseInterrupt(kVector);
    dostest::Check(ReadFar16(FarPtr{kCountSegment, kCountOffset}) == 3, "the resident hook counted three calls");
    dostest::Finish("TSRTEST");
}

bool CommandTailHas(char letter) {
    uint8_t length = ReadFar8(FarPtr{DosGetPsp(), kPspCommandTail});
    for (uint8_t i = 1; i <= length; ++i)
        if ((ReadFar8(FarPtr{DosGetPsp(), static_cast<uint16_t>(kPspCommandTail + i)}) & 0xDF) == letter) return true;
    return false;
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    if (CommandTailHas('C')) CallResident();
    Install();
}
