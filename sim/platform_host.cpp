// The platform operations of ports.h, far.h, cpu.h, vectors.h, handlers.h and
// bios.h on the current SimPc. Each does its work, then charges its cost,
// which delivers the interrupts that came due meanwhile.
#include <cstring>

#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/far.h"
#include "platform/handlers.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/sim_pc.h"

using sim::Machine;
using sim::SimPc;

// ---------------------------------------------------------------- ports.h

uint8_t InPort8(uint16_t port) {
    SimPc& pc = Machine();
    // The value is taken before the charge, so a handler that runs during the charge cannot change
    // what this read returns.
    uint8_t value = pc.BusRead(port);
    pc.Charge(pc.costs().port);
    return value;
}

void OutPort8(uint16_t port, uint8_t value) {
    SimPc& pc = Machine();
    pc.BusWrite(port, value);
    pc.Charge(pc.costs().port);
}

void DisableInterrupts() {
    SimPc& pc = Machine();
    pc.SetInterruptFlag(false);
    pc.Charge(pc.costs().cpu);
}

void EnableInterrupts() {
    SimPc& pc = Machine();
    // The flag is set before the charge, so an interrupt held back until now can be delivered
    // within this call.
    pc.SetInterruptFlag(true);
    pc.Charge(pc.costs().cpu);
}

bool InterruptsEnabled() {
    SimPc& pc = Machine();
    bool enabled = pc.InterruptFlag();
    pc.Charge(pc.costs().cpu);
    return enabled;
}

void WaitForInterrupt() { Machine().WaitForNextEvent("WaitForInterrupt"); }

// ---------------------------------------------------------------- far.h

// Little-endian, byte by byte through the machine's memory, as the bus sees
// a wider access.
template <class T>
T ReadFar(FarPtr p) {
    SimPc& pc = Machine();
    T value = 0;
    // The inner cast widens each byte to T before the shift; bytes 34h 12h give 1234h.
    for (unsigned i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(pc.Peek8(SimPc::Linear(p) + i)) << (8 * i));
    pc.Charge(pc.costs().far);
    return value;
}

template <class T>
void WriteFar(FarPtr p, T value) {
    SimPc& pc = Machine();
    for (unsigned i = 0; i < sizeof(T); ++i) pc.Poke8(SimPc::Linear(p) + i, static_cast<uint8_t>(value >> (8 * i)));
    pc.Charge(pc.costs().far);
}

// The template bodies are visible only in this file, so these instantiations are the widths other
// files can link against. A new width needs a line here.
template uint8_t ReadFar<uint8_t>(FarPtr p);
template uint16_t ReadFar<uint16_t>(FarPtr p);
template uint32_t ReadFar<uint32_t>(FarPtr p);
template void WriteFar<uint8_t>(FarPtr p, uint8_t value);
template void WriteFar<uint16_t>(FarPtr p, uint16_t value);
template void WriteFar<uint32_t>(FarPtr p, uint32_t value);

void CopyFromFar(void* destination, FarPtr source, uint16_t count) {
    SimPc& pc = Machine();
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint16_t i = 0; i < count; ++i) out[i] = pc.Peek8(FarAdd(source, i));
    // The whole block costs one far access whatever its count, and the charge comes after the
    // loop, so no interrupt is delivered halfway through a copy.
    pc.Charge(pc.costs().far);
}

void CopyToFar(FarPtr destination, const void* source, uint16_t count) {
    SimPc& pc = Machine();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint16_t i = 0; i < count; ++i) pc.Poke8(FarAdd(destination, i), in[i]);
    pc.Charge(pc.costs().far);
}

// ---------------------------------------------------------------- cpu.h

uint16_t ReadFlags() {
    SimPc& pc = Machine();
    uint16_t flags = pc.ReadFlagsRegister();
    pc.Charge(pc.costs().cpu);
    return flags;
}

void WriteFlags(uint16_t flags) {
    SimPc& pc = Machine();
    pc.WriteFlagsRegister(flags);
    pc.Charge(pc.costs().cpu);
}

uint32_t ReadEflags() {
    SimPc& pc = Machine();
    uint32_t flags = pc.ReadEflagsRegister();
    pc.Charge(pc.costs().cpu);
    return flags;
}

void WriteEflags(uint32_t eflags) {
    SimPc& pc = Machine();
    pc.WriteEflagsRegister(eflags);
    pc.Charge(pc.costs().cpu);
}

namespace {
// Packs exactly four characters, without the terminator. On a little-endian host the first lands
// in the low byte, as CPUID returns it: "Genu" becomes 756E6547h.
uint32_t Text4(const char* text) {
    uint32_t value;
    std::memcpy(&value, text, 4);
    return value;
}
}  // namespace

CpuidResult Cpuid(uint32_t leaf) {
    SimPc& pc = Machine();
    if (!pc.HasCpuid()) sim::Fail("CPUID on a processor that has no CPUID (invalid opcode)");
    bool pentium = pc.processor() == sim::Processor::Pentium;
    // Leaf 0 reports 1 as the highest leaf; any leaf above that falls through both tests and
    // returns all zeros.
    CpuidResult r{0, 0, 0, 0};
    if (leaf == 0) {
        // CPUID spreads its vendor text over EBX, EDX, ECX in that order, so with the fields in
        // register order the last third stands before the middle one.
        r = CpuidResult{1, Text4("Genu"), Text4("ntel"), Text4("ineI")};
    } else if (leaf == 1) {
        // Family is in bits 8-11, model in bits 4-7 and stepping in bits 0-3, so 0543h is family
        // 5, model 4, stepping 3.
        r.eax = pentium ? 0x0543 : 0x0480;       // family 5 model 4 / family 4 model 8
        r.edx = pentium ? 0x0111 : 0x0001;       // FPU, and on the Pentium TSC and CX8
    }
    pc.Charge(pc.costs().cpu);
    return r;
}

uint64_t ReadTimeStampCounter() {
    SimPc& pc = Machine();
    if (pc.processor() != sim::Processor::Pentium)
        sim::Fail("read-time-stamp-counter on a processor without it (invalid opcode)");
    // Sampled before the charge, so the cost of this read shows up in the next one.
    uint64_t tsc = pc.TimeStampCounter();
    pc.Charge(pc.costs().tsc);
    return tsc;
}

// ---------------------------------------------------------------- vectors.h

FarPtr GetVector(uint8_t number) {
    SimPc& pc = Machine();
    FarPtr v = pc.Vector(number);
    pc.Charge(pc.costs().dosSimple);
    return v;
}

void SetVector(uint8_t number, FarPtr handler) {
    SimPc& pc = Machine();
    pc.SetVectorRaw(number, handler);
    pc.Charge(pc.costs().dosSimple);
}

void RaiseInterrupt(uint8_t number) {
    SimPc& pc = Machine();
    // The handler works on the same register set as the caller, so the registers are put back
    // afterwards and only its effects on memory and devices remain. Code that needs register
    // results has to use pc.Interrupt directly, as BiosCall does.
    sim::Registers saved = pc.Regs();
    pc.Interrupt(number);
    pc.Regs() = saved;
    pc.Charge(pc.costs().cpu);
}

void CallInterrupt(FarPtr handler) {
    // Enters the handler by address instead of through the vector table, which lets a hook chain
    // to the handler it replaced without calling itself again.
    SimPc& pc = Machine();
    sim::Registers saved = pc.Regs();
    pc.CallHandler(handler);
    pc.Regs() = saved;
    pc.Charge(pc.costs().cpu);
}

// ---------------------------------------------------------------- handlers.h

// The fixed handlers live in each program's own memory, like the code of the
// DOS build, so they are registered per process on first use.
FarPtr BreakHandlerAddress() {
    SimPc& pc = Machine();
    sim::ProcessRecord& process = pc.RunningProcess();
    if (IsNull(process.breakHandler) || !pc.IsRegistered(process.breakHandler)) {
        // The handler keeps a pointer to this record, so the record must stay at the same address
        // for as long as the handler can be called.
        sim::ProcessRecord* owner = &process;
        process.breakHandler = pc.RegisterHandler([owner] { owner->breakPending = true; }, process.psp, "break handler");
    }
    return process.breakHandler;
}

bool BreakPending() {
    SimPc& pc = Machine();
    // Charged before the flag is read, so a break that arrives during the charge is already
    // reported by this call.
    pc.Charge(pc.costs().far);
    return pc.RunningProcess().breakPending;
}

void ClearBreak() {
    SimPc& pc = Machine();
    // Cleared before the charge, so a break that arrives during the charge sets the flag again and
    // is not lost.
    pc.RunningProcess().breakPending = false;
    pc.Charge(pc.costs().far);
}

FarPtr FailingCriticalErrorHandlerAddress() {
    SimPc& pc = Machine();
    sim::ProcessRecord& process = pc.RunningProcess();
    if (IsNull(process.failingCriticalErrorHandler) || !pc.IsRegistered(process.failingCriticalErrorHandler)) {
        SimPc* machine = &pc;
        // DOS takes AL = 3 from a critical-error handler as "fail the call", so the program gets
        // an error return and the user no prompt.
        process.failingCriticalErrorHandler =
            pc.RegisterHandler([machine] { machine->Regs().SetAl(3); }, process.psp, "failing critical-error handler");
    }
    return process.failingCriticalErrorHandler;
}

FarPtr IgnoringBreakHandlerAddress() {
    SimPc& pc = Machine();
    sim::ProcessRecord& process = pc.RunningProcess();
    if (IsNull(process.ignoringBreakHandler) || !pc.IsRegistered(process.ignoringBreakHandler))
        process.ignoringBreakHandler = pc.RegisterHandler([] {}, process.psp, "ignoring break handler");
    return process.ignoringBreakHandler;
}

// ---------------------------------------------------------------- bios.h

namespace {
// One BIOS service call through the vector table, as `int n` would make it.
sim::Registers BiosCall(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    // Leaves the registers as the service set them and returns a copy. Callers charge only after
    // that, so interrupts delivered by the charge cannot alter the result they look at.
    SimPc& pc = Machine();
    sim::Registers& r = pc.Regs();
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    // Cleared so that a flag left from earlier code is not taken for the service's answer.
    r.zf = false;
    pc.Interrupt(number);
    return pc.Regs();
}
}  // namespace

bool BiosStoreKey(KeyCode key) {
    sim::Registers r = BiosCall(0x16, 0x0500, 0, key);
    Machine().Charge(Machine().costs().bios);
    // The service sets AL to 0 when the key was stored and to 1 when the buffer was full.
    return r.al() == 0;
}

// int 16h function 01h or 11h: the key word at the head, left there.
static bool PeekKey(uint16_t function, KeyCode& key) {
    sim::Registers r = BiosCall(0x16, function);
    Machine().Charge(Machine().costs().bios);
    // ZF set means no key is waiting; key is then left as the caller had it.
    if (r.zf) return false;
    key = r.ax;
    return true;
}

bool BiosPeekEnhancedKey(KeyCode& key) { return PeekKey(0x1100, key); }
bool BiosPeekKey(KeyCode& key) { return PeekKey(0x0100, key); }

KeyCode BiosReadKey() {
    // Function 00h does not return until a key is there, so simulated time may run on inside this
    // call.
    sim::Registers r = BiosCall(0x16, 0x0000);
    Machine().Charge(Machine().costs().bios);
    return r.ax;
}

// Control characters go to the teletype service; others are written with
// their attribute (function 09h) and the cursor moved on, scrolling at the end
// of the screen.
void BiosWriteCharacter(char character, uint8_t attribute) {
    if (character == '\r' || character == '\n' || character == '\b' || character == '\a') {
        BiosCall(0x10, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(character)));
    } else {
        // Function 09h leaves the cursor where it is, hence the read (03h), step and set (02h)
        // that follow. On 80 by 25, a character at row 24, column 79 steps to row 25, column 0;
        // the screen then scrolls and the cursor ends at row 24, column 0.
        BiosCall(0x10, static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(character)), attribute, 1);
        sim::Registers r = BiosCall(0x10, 0x0300);
        int row = r.dx >> 8;
        int column = (r.dx & 0xFF) + 1;
        if (column >= SimPc::kColumns) {
            column = 0;
            ++row;
        }
        if (row >= SimPc::kRows) {
            // Scrolls up one line with blanks in attribute 07h, from row 0, column 0 to the corner
            // 184Fh, which is row 24, column 79.
            BiosCall(0x10, 0x0601, 0x0700, 0x0000, 0x184F);
            row = SimPc::kRows - 1;
        }
        BiosCall(0x10, 0x0200, 0, 0, static_cast<uint16_t>((row << 8) | column));
    }
    Machine().Charge(Machine().costs().bios);
}

uint8_t BiosAttributeAtCursor() {
    sim::Registers r = BiosCall(0x10, 0x0800);
    Machine().Charge(Machine().costs().bios);
    // The cell word holds the character in its low byte and the attribute in its high byte.
    return r.ah();
}

void SpeakerOn(uint16_t frequency) {
    SimPc& pc = Machine();
    pc.LogSpeaker(frequency);
    // No port is touched: the frequency is only logged, and the charge stands for four port
    // accesses. SpeakerOff logs frequency 0.
    pc.Charge(4 * pc.costs().port);
}

void SpeakerOff() {
    SimPc& pc = Machine();
    pc.LogSpeaker(0);
    pc.Charge(2 * pc.costs().port);
}

void WaitMilliseconds(uint16_t milliseconds) {
    SimPc& pc = Machine();
    // The wait is itself the passing of time, so no cost is charged on top.
    pc.AdvanceBy(static_cast<uint64_t>(milliseconds) * sim::kMs);
}
