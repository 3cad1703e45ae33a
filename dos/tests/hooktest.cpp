// HOOKTEST.EXE: calling interrupt handlers and the hook entry stubs on a
// real-mode PC, observed from small assembly handlers and callers that
// record every register they see:
//   - CallInterrupt and RaiseInterrupt build the 16-bit frame an `iret`
//     expects and keep every register;
//   - a hook's check runs first, on its own stack, and a true answer ends the
//     interrupt before the pre-step;
//   - the previous handler gets the registers of the interrupted code, the
//     work runs on its region with interrupts off, and the interrupted code
//     gets its registers and flags back;
//   - a nested interrupt while the work runs only runs the pre-step;
//   - a hardware hook's check ends the interrupt before the work, on the
//     master (timer) and on both controllers (real-time clock);
//   - the idle chaining through int 61h hands the previous handler's
//     registers and flags back to the caller, and keeps the caller's
//     interrupt flag when that handler leaves it alone;
//   - the platform's break and critical-error handlers keep the
//     interrupted code's registers and reach the program's data;
//   - the deepest use of every painted stack region is printed.
//
// The assembly handlers come with any DS: like the product's handlers they
// take the program's data segment from kovrin_data_segment in the code
// segment.
#include "dos/tests/test_report.h"
#include "platform/far.h"
#include "platform/handlers.h"
#include "platform/hooks.h"
#include "platform/pic8259.h"
#include "platform/ports.h"
#include "platform/vectors.h"

using namespace dostest;

// The register image the assembly side records: after a raise, and inside
// the previous handlers.
struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, fs, gs, flags;
};
static_assert(sizeof(Registers) == 40, "Registers layout");  // the .fill below

extern "C" {
// Counting handler with a view of its frame (vector 60h).
extern volatile uint16_t frame_ip, frame_cs, frame_flags, frame_inside_flags, frame_count;
void frame_handler();
// Calls `function(argument)` with patterns in EBX ESI EDI EBP, FS and GS;
// returns a bit for each of them, DS and ES (= the data segment) the call
// did not keep.
uint32_t call_with_patterns(void* function, uint32_t argument);

// Raise int 62h, 63h, 28h or 64h with patterns in every register but SS:ESP
// (DS = 0040h) and FLAGS = 0202h, on a stack of their own (SS:ESP =
// foreign segment:5A5A03E8h) or on the caller's (_here); the registers and
// flags afterwards are in raise_after, SS:ESP in raise_after_ss/esp.
void raise_62();
void raise_62_here();
void raise_63();
void raise_63_here();
void raise_28();
void raise_64();
extern Registers raise_after;
extern volatile uint16_t raise_after_ss;
extern volatile uint32_t raise_after_esp;

// Previous handlers: each records its registers and appends its letter to
// the sequence, then changes every register before it returns.
void previous_handler();  // 'P', iret
extern Registers previous_seen;
void idle_retf();   // 'I': AX = 6161h, CF = ZF = 1, sti, retf 2
void idle_frame();  // 'I': AX = 6262h, CF and ZF set in the frame, iret
void idle_plain();  // 'I': AX = 6363h, iret
extern Registers idle_seen;

extern volatile char sequence[32];
extern volatile uint16_t sequence_length;
}

asm(R"(
    .code16
    .text

    // Keeps every register, DS included.
    .macro SAVE_REGISTERS block
    pushw %ds
    movw %cs:kovrin_data_segment, %ds
    popw \block+28
    movl %eax, \block+0
    movl %ebx, \block+4
    movl %ecx, \block+8
    movl %edx, \block+12
    movl %esi, \block+16
    movl %edi, \block+20
    movl %ebp, \block+24
    movw %es, \block+30
    movw %fs, \block+32
    movw %gs, \block+34
    pushfw
    popw \block+36
    movw \block+28, %ds
    .endm

    .macro APPEND letter
    pushw %ds
    pushw %si
    movw %cs:kovrin_data_segment, %ds
    movw sequence_length, %si
    andw $31, %si
    movb $\letter, sequence(%si)
    incw sequence_length
    popw %si
    popw %ds
    .endm

    .macro CLOBBER
    movl $0x0BAD0BAD, %eax
    movl %eax, %ebx
    movl %eax, %ecx
    movl %eax, %edx
    movl %eax, %esi
    movl %eax, %edi
    rorl $16, %ebp
    movw $0x0BAD, %bp
    rorl $16, %ebp
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    .endm

    .globl frame_handler
frame_handler:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushw %ds
    movw %cs:kovrin_data_segment, %ds
    movw 2(%bp), %ax
    movw %ax, frame_ip
    movw 4(%bp), %ax
    movw %ax, frame_cs
    movw 6(%bp), %ax
    movw %ax, frame_flags
    pushfw
    popw frame_inside_flags
    incw frame_count
    popw %ds
    popw %ax
    popw %bp
    CLOBBER
    iretw

    .globl call_with_patterns
call_with_patterns:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %fs
    pushw %gs
    movl %eax, patterns_function
    movl %edx, patterns_argument
    movw $0x1357, %ax
    movw %ax, %fs
    movw $0x2468, %ax
    movw %ax, %gs
    movl $0x11112222, %ebx
    movl $0x33334444, %esi
    movl $0x55556666, %edi
    movl $0x77778888, %ebp
    movl patterns_argument, %eax
    calll *patterns_function
    xorl %eax, %eax
    cmpl $0x11112222, %ebx
    je 1f
    orb $0x01, %al
1:  cmpl $0x33334444, %esi
    je 1f
    orb $0x02, %al
1:  cmpl $0x55556666, %edi
    je 1f
    orb $0x04, %al
1:  cmpl $0x77778888, %ebp
    je 1f
    orb $0x08, %al
1:  movw %fs, %bx
    cmpw $0x1357, %bx
    je 1f
    orb $0x10, %al
1:  movw %gs, %bx
    cmpw $0x2468, %bx
    je 1f
    orb $0x20, %al
1:  movw %ds, %bx
    movw %cs:kovrin_data_segment, %si
    cmpw %si, %bx
    je 1f
    orb $0x40, %al
1:  movw %es, %bx
    cmpw %si, %bx
    je 1f
    orb $0x80, %al
1:  popw %gs
    popw %fs
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    // The foreign stack lies in a segment of its own (SS != DS) with a
    // high word in ESP that real-mode stack operations ignore.
    .macro RAISE n, name, foreign
    .globl \name
\name:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    .if \foreign
    movw %ss, raise_ss
    movl %esp, raise_esp
    movw $foreign_stack, %ax
    shrw $4, %ax
    incw %ax
    movw %ds, %dx
    addw %dx, %ax
    cli
    movw %ax, %ss
    movl $0x5A5A03E8, %esp
    .endif
    movw $0x1111, %ax
    movw %ax, %es
    movw $0x2222, %ax
    movw %ax, %fs
    movw $0x3333, %ax
    movw %ax, %gs
    movw $0x0040, %ax
    movw %ax, %ds
    movl $0xA0A1A2A3, %eax
    movl $0xB0B1B2B3, %ebx
    movl $0xC0C1C2C3, %ecx
    movl $0xD0D1D2D3, %edx
    movl $0x51515252, %esi
    movl $0xD1D1D2D2, %edi
    movl $0xB1B1B2B2, %ebp
    pushw $0x0202
    popfw
    int $0x\n
    SAVE_REGISTERS raise_after
    movw %cs:kovrin_data_segment, %ds
    movw %ss, raise_after_ss
    movl %esp, raise_after_esp
    .if \foreign
    cli
    movw raise_ss, %ss
    movl raise_esp, %esp
    .endif
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    retl
    .endm
    RAISE 62, raise_62, 1
    RAISE 62, raise_62_here, 0
    RAISE 63, raise_63, 1
    RAISE 63, raise_63_here, 0
    RAISE 28, raise_28, 1
    RAISE 64, raise_64, 1

    .globl previous_handler
previous_handler:
    SAVE_REGISTERS previous_seen
    APPEND 'P'
    CLOBBER
    iretw

    .globl idle_retf
idle_retf:
    SAVE_REGISTERS idle_seen
    APPEND 'I'
    movw $0x6161, %ax
    cmpw %ax, %ax
    stc
    sti
    lretw $2

    .globl idle_frame
idle_frame:
    SAVE_REGISTERS idle_seen
    APPEND 'I'
    pushw %bp
    movw %sp, %bp
    orw $0x0041, 6(%bp)
    popw %bp
    movw $0x6262, %ax
    iretw

    .globl idle_plain
idle_plain:
    SAVE_REGISTERS idle_seen
    APPEND 'I'
    movw $0x6363, %ax
    iretw

    .data
    .balign 4
patterns_function: .long 0
patterns_argument: .long 0
    .globl frame_ip, frame_cs, frame_flags, frame_inside_flags, frame_count
frame_ip: .word 0
frame_cs: .word 0
frame_flags: .word 0
frame_inside_flags: .word 0
frame_count: .word 0
    .balign 4
    .globl raise_after, previous_seen, idle_seen
raise_after: .fill 40, 1, 0
    .balign 4
previous_seen: .fill 40, 1, 0
    .balign 4
idle_seen: .fill 40, 1, 0
    .globl raise_after_ss, raise_after_esp
raise_after_ss: .word 0
    .balign 4
raise_after_esp: .long 0
raise_esp: .long 0
raise_ss: .word 0
    .globl sequence, sequence_length
sequence: .fill 32, 1, 0
    .balign 2
sequence_length: .word 0

    .bss
    .balign 16
foreign_stack: .fill 1040, 1, 0

    .text
    .code16gcc
)");

namespace {

constexpr uint8_t kPaint = 0xA5;
constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagZero = 0x0040;
constexpr uint16_t kFlagTrap = 0x0100;
constexpr uint16_t kFlagInterrupt = 0x0200;
constexpr uint16_t kFlagDirection = 0x0400;

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t CodeSegment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint16_t DataSegment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

FarPtr CodeAddress(void (*function)()) {
    return FarPtr{CodeSegment(), NearOffset(reinterpret_cast<const void*>(function))};
}

struct Region {
    uint8_t bytes[1000];

    void Paint() {
        for (uint8_t& b : bytes) b = kPaint;
    }
    uint16_t Top() const { return static_cast<uint16_t>(NearOffset(bytes) + sizeof bytes); }
    bool Holds(uint32_t esp) const { return esp > NearOffset(bytes) && esp <= Top(); }
    uint16_t Deepest() const {
        for (uint16_t i = 0; i < sizeof bytes; ++i) {
            if (bytes[i] != kPaint) return static_cast<uint16_t>(sizeof bytes - i);
        }
        return 0;
    }
};

// What a check or a work function saw when it ran.
struct Seen {
    uint16_t ss, ds, es, flags;
    uint32_t esp;
    uint8_t runs;
};

void Observe(Seen& seen) {
    asm volatile("movw %%ss, %0\n\tmovw %%ds, %1\n\tmovw %%es, %2\n\tpushfw\n\tpopw %3\n\tmovl %%esp, %4"
                 : "=r"(seen.ss), "=r"(seen.ds), "=r"(seen.es), "=r"(seen.flags), "=r"(seen.esp));
    ++seen.runs;
}

void Append(char letter) { sequence[sequence_length++ & 31] = letter; }

void ResetSequence() {
    for (uint8_t i = 0; i < sizeof sequence; ++i) sequence[i] = 0;
    sequence_length = 0;
}

bool SequenceIs(const char* expected) {
    uint16_t n = TextLength(expected);
    if (sequence_length != n) return false;
    for (uint16_t i = 0; i < n; ++i) {
        if (sequence[i] != expected[i]) return false;
    }
    return true;
}

void CheckSequence(const char* what, const char* expected) {
    if (SequenceIs(expected)) return;
    ++Failures();
    Print("FAILED: ");
    Print(what);
    Print(": order ");
    for (uint16_t i = 0; i < sequence_length && i < sizeof sequence; ++i) {
        char c[2] = {sequence[i], 0};
        Print(c);
    }
    Print(", want ");
    Print(expected);
    Print("\n");
}

// The values raise_NN puts into the registers.
constexpr Registers kPatterns = {0xA0A1A2A3, 0xB0B1B2B3, 0xC0C1C2C3, 0xD0D1D2D3, 0x51515252,
                                 0xD1D1D2D2, 0xB1B1B2B2, 0x0040,     0x1111,     0x2222,
                                 0x3333,     0x0202};

// Compares the general and segment registers (DS only when asked).
bool SameRegisters(const Registers& a, const Registers& b, bool withDs) {
    return a.eax == b.eax && a.ebx == b.ebx && a.ecx == b.ecx && a.edx == b.edx && a.esi == b.esi &&
           a.edi == b.edi && a.ebp == b.ebp && (!withDs || a.ds == b.ds) && a.es == b.es && a.fs == b.fs &&
           a.gs == b.gs;
}

void CheckRegisters(const char* what, const Registers& got, const Registers& want, bool withDs) {
    if (SameRegisters(got, want, withDs)) return;
    ++Failures();
    Print("FAILED: ");
    Print(what);
    Print("\n  eax ");
    PrintHex(got.eax, 8);
    Print(" ebx ");
    PrintHex(got.ebx, 8);
    Print(" ecx ");
    PrintHex(got.ecx, 8);
    Print(" edx ");
    PrintHex(got.edx, 8);
    Print("\n  esi ");
    PrintHex(got.esi, 8);
    Print(" edi ");
    PrintHex(got.edi, 8);
    Print(" ebp ");
    PrintHex(got.ebp, 8);
    Print("\n  ds ");
    PrintHex(got.ds, 4);
    Print(" es ");
    PrintHex(got.es, 4);
    Print(" fs ");
    PrintHex(got.fs, 4);
    Print(" gs ");
    PrintHex(got.gs, 4);
    Print("\n");
}

// The interrupt return address lies right after a 16-bit far call through
// SS:[BP] (`FF 5E 00`), the instruction CallInterrupt uses; a 32-bit call
// would leave a frame whose second word is not CS.
bool ReturnsAfterFarCall(uint16_t ip) {
    uint8_t code[3];
    CopyFromFar(code, FarPtr{CodeSegment(), static_cast<uint16_t>(ip - 3)}, sizeof code);
    return code[0] == 0xFF && code[1] == 0x5E && code[2] == 0x00;
}

void CheckFrame(const char* what, uint16_t countBefore, bool interruptsOn) {
    Check(frame_count == countBefore + 1, what);
    bool frame = frame_cs == CodeSegment() && ReturnsAfterFarCall(frame_ip) && (frame_flags & 0x0002) != 0 &&
                 ((frame_flags & kFlagInterrupt) != 0) == interruptsOn;
    if (!frame) {
        ++Failures();
        Print("FAILED: ");
        Print(what);
        Print(": frame ");
        PrintHex(frame_cs, 4);
        Print(":");
        PrintHex(frame_ip, 4);
        Print(" flags ");
        PrintHex(frame_flags, 4);
        Print("\n");
    }
    Check((frame_inside_flags & (kFlagInterrupt | kFlagTrap)) == 0, "the handler runs with interrupts and tracing off");
}


void CheckKept(const char* what, uint32_t lost) {
    if (lost == 0) return;
    ++Failures();
    Print("FAILED: ");
    Print(what);
    Print(" lost registers (bits EBX ESI EDI EBP FS GS DS ES): ");
    PrintHex(lost, 2);
    Print("\n");
}

void TestCallAndRaise() {
    FarPtr handler = CodeAddress(frame_handler);
    // A FarPtr argument is one 32-bit stack slot: segment, then offset.
    uint32_t target = (static_cast<uint32_t>(handler.offset) << 16) | handler.segment;
    void* callInterrupt = reinterpret_cast<void*>(CallInterrupt);
    void* raiseInterrupt = reinterpret_cast<void*>(RaiseInterrupt);
    for (uint8_t on = 0; on < 2; ++on) {
        if (on) EnableInterrupts(); else DisableInterrupts();
        uint16_t before = frame_count;
        uint32_t lost = call_with_patterns(callInterrupt, target);
        bool stillOn = InterruptsEnabled();
        EnableInterrupts();
        CheckFrame(on ? "CallInterrupt, interrupts on" : "CallInterrupt, interrupts off", before, on);
        CheckKept("CallInterrupt", lost);
        Check(stillOn == (on != 0), "CallInterrupt keeps the interrupt flag");
    }

    FarPtr saved = GetVector(0x60);
    SetVector(0x60, handler);
    uint16_t before = frame_count;
    uint32_t lost = call_with_patterns(raiseInterrupt, 0x60);
    CheckFrame("RaiseInterrupt(60h)", before, true);
    CheckKept("RaiseInterrupt", lost);
    // The vector table is read at each raise, not cached.
    SetVector(0x60, saved);
    SetVector(0x60, handler);
    before = frame_count;
    RaiseInterrupt(0x60);
    Check(frame_count == before + 1, "RaiseInterrupt follows the vector");
    SetVector(0x60, saved);
    Print("CallInterrupt, RaiseInterrupt: frame ");
    PrintHex(frame_cs, 4);
    Print(":");
    PrintHex(frame_ip, 4);
    Print(" flags ");
    PrintHex(frame_flags, 4);
    Print("\n");
}

// Software-interrupt hooks: 62h with a check, 63h without, both calling
// previous_handler first.
struct SoftwareHooks {
    Hook checked;
    Hook plain;
    volatile uint8_t checkedBusy;
    volatile uint8_t plainBusy;
    bool answer;         // what the check answers
    bool nest;           // the work raises its own interrupt once more
    Seen check;
    Seen work;
    Region checkRegion;
    Region checkedRegion;
    Region plainRegion;
};

SoftwareHooks soft;

bool SoftCheck(void* context) {
    SoftwareHooks& s = *static_cast<SoftwareHooks*>(context);
    Append('C');
    Observe(s.check);
    return s.answer;
}

void SoftWork(void* context) {
    SoftwareHooks& s = *static_cast<SoftwareHooks*>(context);
    Append('W');
    Observe(s.work);
    if (s.nest) {
        s.nest = false;
        EnableInterrupts();
        if (s.checkedBusy) raise_62_here();
        if (s.plainBusy) raise_63_here();
        // The nested raise saw the same patterns and got them back.
        CheckRegisters("nested raise: the registers afterwards", raise_after, kPatterns, true);
    }
}

void Describe(Hook& hook, volatile uint8_t* busy, Region& region, bool (*check)(void*), Region* checkRegion) {
    hook.steps = kHookCallPreviousFirst;
    hook.busy = busy;
    hook.check = check;
    hook.work = SoftWork;
    hook.context = &soft;
    hook.regionTop = region.Top();
    hook.checkRegionTop = checkRegion ? checkRegion->Top() : 0;
    hook.previous = CodeAddress(previous_handler);
}

void CheckOnRegion(const char* what, const Seen& seen, const Region& region) {
    bool ok = seen.ss == DataSegment() && seen.ds == seen.ss && seen.es == seen.ss && region.Holds(seen.esp) &&
              (seen.flags & (kFlagInterrupt | kFlagDirection)) == 0;
    if (ok) return;
    ++Failures();
    Print("FAILED: ");
    Print(what);
    Print(": ss ");
    PrintHex(seen.ss, 4);
    Print(" ds ");
    PrintHex(seen.ds, 4);
    Print(" es ");
    PrintHex(seen.es, 4);
    Print(" esp ");
    PrintHex(seen.esp, 8);
    Print(" flags ");
    PrintHex(seen.flags, 4);
    Print(", region ");
    PrintHex(NearOffset(region.bytes), 4);
    Print("-");
    PrintHex(region.Top(), 4);
    Print("\n");
}

// The interrupted code gets its own registers, stack and flags back.
void CheckReturned(const char* what) {
    CheckRegisters(what, raise_after, kPatterns, true);
    Check(raise_after_ss != DataSegment() && raise_after_esp == 0x5A5A03E8, what);
    Check((raise_after.flags & (kFlagCarry | kFlagZero | kFlagInterrupt | kFlagDirection)) == kFlagInterrupt, what);
}

// The previous handler got the interrupted code's registers, DS excepted,
// with interrupts off.
void CheckPreviousSaw(const char* what) {
    CheckRegisters(what, previous_seen, kPatterns, false);
    Check(previous_seen.ds == DataSegment() && (previous_seen.flags & kFlagInterrupt) == 0, what);
}

void TestSoftwareHooks() {
    SoftwareHooks& s = soft;
    s.checkRegion.Paint();
    s.checkedRegion.Paint();
    s.plainRegion.Paint();
    Describe(s.checked, &s.checkedBusy, s.checkedRegion, SoftCheck, &s.checkRegion);
    Describe(s.plain, &s.plainBusy, s.plainRegion, nullptr, nullptr);
    FarPtr saved62 = GetVector(0x62);
    FarPtr saved63 = GetVector(0x63);
    SetVector(0x62, HookEntryAddress(s.checked));
    SetVector(0x63, HookEntryAddress(s.plain));
    Check(HookEntryAddress(s.checked) == GetVector(0x62), "the same entry for the same hook");

    // A check that answers true ends the interrupt at once.
    ResetSequence();
    s.answer = true;
    raise_62();
    CheckSequence("check true", "C");
    CheckReturned("check true: the registers afterwards");
    CheckOnRegion("check true: the check's stack", s.check, s.checkRegion);

    // False: the previous handler, then the work.
    ResetSequence();
    s.answer = false;
    s.work.runs = 0;
    raise_62();
    CheckSequence("check false", "CPW");
    CheckReturned("check false: the registers afterwards");
    CheckPreviousSaw("check false: the registers the previous handler got");
    CheckOnRegion("check false: the check's stack", s.check, s.checkRegion);
    CheckOnRegion("check false: the work's stack", s.work, s.checkedRegion);
    Check(s.checkedBusy == 0, "busy flag clear after the work");

    // Without a check.
    ResetSequence();
    raise_63();
    CheckSequence("no check", "PW");
    CheckReturned("no check: the registers afterwards");
    CheckPreviousSaw("no check: the registers the previous handler got");
    CheckOnRegion("no check: the work's stack", s.work, s.plainRegion);

    // Nested while the work runs: the check and the pre-step only.
    ResetSequence();
    s.nest = true;
    raise_62();
    CheckSequence("nested with a check", "CPWCP");
    CheckReturned("nested with a check: the registers afterwards");
    // The nested check ran on its own region and left the work's saved
    // stack alone: the interrupted code got its stack back (above).
    CheckOnRegion("nested with a check: the nested check's stack", s.check, s.checkRegion);
    Check(s.checkedBusy == 0, "busy flag clear after a nested interrupt");

    ResetSequence();
    s.nest = true;
    raise_63();
    CheckSequence("nested without a check", "PWP");
    CheckReturned("nested without a check: the registers afterwards");
    Check(s.plainBusy == 0, "busy flag clear after a nested interrupt");

    SetVector(0x63, saved63);
    SetVector(0x62, saved62);
}

// Hardware interrupts: the timer (IRQ 0) and the real-time clock (IRQ 8),
// each ending its interrupt at the controllers in its check, before the busy
// test and the work, as the program's own hardware hooks do.
struct HardwareHooks {
    Hook timer;
    Hook clock;
    volatile uint8_t timerBusy;
    volatile uint8_t clockBusy;
    volatile uint16_t timerRuns;
    volatile uint16_t timerInService;  // runs that found IRQ 0 still in service
    volatile uint16_t clockRuns;
    volatile uint16_t clockInService;  // runs that found IRQ 2 or IRQ 8 in service
    volatile uint16_t badStack;
    Region timerRegion;
    Region clockRegion;
};

HardwareHooks hard;

uint8_t InService(uint16_t controller) {
    OutPort8(controller, 0x0B);  // OCW3: read the in-service register next
    uint8_t value = InPort8(controller);
    OutPort8(controller, 0x0A);  // back to the request register
    return value;
}

bool TimerCheck(void*) {
    SpecificEndOfInterrupt(kIrqTimer);
    return false;
}

void TimerWork(void* context) {
    HardwareHooks& h = *static_cast<HardwareHooks*>(context);
    ++h.timerRuns;
    if (InService(0x20) & 0x01) ++h.timerInService;
    Seen seen = {};
    Observe(seen);
    if (!h.timerRegion.Holds(seen.esp)) ++h.badStack;
}

uint8_t ReadClock(uint8_t index) {
    OutPort8(0x70, index);
    return InPort8(0x71);
}

void WriteClock(uint8_t index, uint8_t value) {
    OutPort8(0x70, index);
    OutPort8(0x71, value);
}

bool ClockCheck(void*) {
    SpecificEndOfInterrupt(kIrqRtc);
    return false;
}

void ClockWork(void* context) {
    HardwareHooks& h = *static_cast<HardwareHooks*>(context);
    ++h.clockRuns;
    if ((InService(0x20) & 0x04) || (InService(0xA0) & 0x01)) ++h.clockInService;
    ReadClock(0x0C);  // acknowledges the periodic interrupt
    Seen seen = {};
    Observe(seen);
    if (!h.clockRegion.Holds(seen.esp)) ++h.badStack;
}

void TestHardwareHooks() {
    HardwareHooks& h = hard;
    h.timerRegion.Paint();
    h.clockRegion.Paint();
    // The check and the work follow each other, so they share the region.
    DescribeHook(h.timer, 0, &h.timerBusy, TimerCheck, TimerWork, &h, h.timerRegion.Top(), h.timerRegion.Top(),
                 FarPtr{0, 0});
    DescribeHook(h.clock, 0, &h.clockBusy, ClockCheck, ClockWork, &h, h.clockRegion.Top(), h.clockRegion.Top(),
                 FarPtr{0, 0});

    // The timer without its previous handler: only a missing end of
    // interrupt would stop further ticks.
    DisableInterrupts();
    FarPtr savedTimer = GetVector(0x08);
    SetVector(0x08, HookEntryAddress(h.timer));
    EnableInterrupts();
    WaitMilliseconds(300);
    DisableInterrupts();
    SetVector(0x08, savedTimer);
    EnableInterrupts();
    Print("timer hook: ");
    PrintUnsigned(h.timerRuns);
    Print(" runs in 300 ms, ");
    PrintUnsigned(h.timerInService);
    Print(" with IRQ 0 in service\n");
    Check(h.timerRuns >= 4 && h.timerRuns <= 7, "timer hook: a run every tick");
    Check(h.timerInService == 0, "timer hook: end of interrupt before the work");

    // The real-time clock's periodic interrupt at 1024 Hz.
    DisableInterrupts();
    FarPtr savedClock = GetVector(0x70);
    uint8_t savedA = ReadClock(0x0A);
    uint8_t savedB = ReadClock(0x0B);
    uint8_t savedMaster = InPort8(0x21);
    uint8_t savedSlave = InPort8(0xA1);
    SetVector(0x70, HookEntryAddress(h.clock));
    WriteClock(0x0A, static_cast<uint8_t>((savedA & 0xF0) | 0x06));
    WriteClock(0x0B, static_cast<uint8_t>(savedB | 0x40));
    ReadClock(0x0C);
    OutPort8(0xA1, static_cast<uint8_t>(savedSlave & ~0x01));
    OutPort8(0x21, static_cast<uint8_t>(savedMaster & ~0x04));
    EnableInterrupts();
    WaitMilliseconds(100);
    DisableInterrupts();
    WriteClock(0x0B, savedB);
    WriteClock(0x0A, savedA);
    ReadClock(0x0C);
    OutPort8(0xA1, savedSlave);
    OutPort8(0x21, savedMaster);
    SetVector(0x70, savedClock);
    EnableInterrupts();
    Print("clock hook: ");
    PrintUnsigned(h.clockRuns);
    Print(" runs in 100 ms, ");
    PrintUnsigned(h.clockInService);
    Print(" with IRQ 2 or 8 in service\n");
    Check(h.clockRuns >= 50, "clock hook: the periodic interrupt keeps coming");
    Check(h.clockInService == 0, "clock hook: end of interrupt to both controllers before the work");
    Check(h.badStack == 0, "hardware hooks: the work runs on its region");
}

// The idle hook: own work first, then int 61h with the caller's registers;
// what that handler returns goes back to the caller.
struct IdleHook {
    Hook hook;
    volatile uint8_t busy;
    Seen work;
    Region region;
};

IdleHook idle;

void IdleWork(void* context) {
    IdleHook& i = *static_cast<IdleHook*>(context);
    Append('W');
    Observe(i.work);
}

void TestIdleHook() {
    IdleHook& i = idle;
    i.region.Paint();
    i.hook.steps = kHookRaise61After;
    i.hook.busy = &i.busy;
    i.hook.work = IdleWork;
    i.hook.context = &i;
    i.hook.regionTop = i.region.Top();
    FarPtr saved28 = GetVector(0x28);
    FarPtr saved61 = GetVector(0x61);
    SetVector(0x28, HookEntryAddress(i.hook));

    struct Variant {
        const char* name;
        void (*handler)();
        uint16_t ax;
        uint16_t flags;  // CF, ZF and IF the caller must see
    };
    const Variant variants[] = {
        {"idle, previous returns with retf 2", idle_retf, 0x6161, kFlagCarry | kFlagZero | kFlagInterrupt},
        {"idle, previous sets flags in its frame", idle_frame, 0x6262, kFlagCarry | kFlagZero | kFlagInterrupt},
        {"idle, previous only returns", idle_plain, 0x6363, kFlagInterrupt},
    };
    for (const Variant& v : variants) {
        SetVector(0x61, CodeAddress(v.handler));
        ResetSequence();
        raise_28();
        CheckSequence(v.name, "WI");
        CheckRegisters(v.name, idle_seen, kPatterns, true);  // DS too: the caller's
        Registers want = kPatterns;
        want.eax = (kPatterns.eax & 0xFFFF0000u) | v.ax;
        CheckRegisters(v.name, raise_after, want, true);
        uint16_t got = raise_after.flags & (kFlagCarry | kFlagZero | kFlagInterrupt);
        if (got != v.flags) {
            ++Failures();
            Print("FAILED: ");
            Print(v.name);
            Print(": flags ");
            PrintHex(raise_after.flags, 4);
            Print(", want CF ZF IF ");
            PrintHex(v.flags, 4);
            Print("\n");
        }
        CheckOnRegion(v.name, i.work, i.region);
    }

    SetVector(0x28, saved28);
    SetVector(0x61, saved61);
}

// The platform's fixed handlers, raised with a foreign DS and stack.
void TestFixedHandlers() {
    FarPtr saved = GetVector(0x64);
    ClearBreak();
    SetVector(0x64, BreakHandlerAddress());
    raise_64();
    Check(BreakPending(), "break handler: the break is noted in the program's data");
    CheckReturned("break handler: the registers afterwards");
    ClearBreak();

    SetVector(0x64, FailingCriticalErrorHandlerAddress());
    raise_64();
    Registers fail = kPatterns;
    fail.eax = (kPatterns.eax & 0xFFFFFF00u) | 3;
    CheckRegisters("critical-error handler: AL = 3 (fail), the rest kept", raise_after, fail, true);

    SetVector(0x64, IgnoringBreakHandlerAddress());
    raise_64();
    CheckReturned("ignoring break handler: the registers afterwards");
    Check(!BreakPending(), "ignoring break handler: no break noted");
    SetVector(0x64, saved);
}

void PrintDepth(const char* name, const Region& region) {
    Print(name);
    Print(" ");
    PrintUnsigned(region.Deepest());
    Print(" ");
}

}  // namespace

extern "C" [[noreturn]] void KovrinMain() {
    EnableInterrupts();
    TestCallAndRaise();
    TestSoftwareHooks();
    TestHardwareHooks();
    TestIdleHook();
    TestFixedHandlers();
    Print("deepest stack use (bytes of 1000): ");
    PrintDepth("check", soft.checkRegion);
    PrintDepth("soft", soft.checkedRegion);
    PrintDepth("plain", soft.plainRegion);
    Print("\n  ");
    PrintDepth("timer", hard.timerRegion);
    PrintDepth("clock", hard.clockRegion);
    PrintDepth("idle", idle.region);
    Print("\n");
    Finish("HOOKTEST");
}
