/*
 * Runs the simulated PC itself: its memory, a clock in nanoseconds, devices on a port bus,
 * interrupt dispatch, memory blocks and programs. Time moves only from event to event in
 * AdvanceTo, which brings the devices up to now_, runs due test actions and then delivers
 * interrupts. Handlers are host functions found by the linear address that a vector in simulated
 * memory points to, so code that frees its block also loses its handlers. PowerOn builds the whole
 * state for both construction and Reset. RunProcess nests programs and unwinds them by exception,
 * while currentPsp_ and running_ separately track the PSP in force and the code executing.
 */
#include "sim/sim_pc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/devices/irq_wired_or.h"
#include "sim/devices/keyboard_controller.h"
#include "sim/devices/pic8259.h"
#include "sim/devices/pit8254.h"
#include "sim/devices/rtc146818.h"
#include "sim/devices/uart8250.h"
#include "sim/sim_bios.h"
#include "sim/sim_dos.h"
#include "sim/layout.h"

namespace sim {

namespace {
// The machine that platform operations act on. PowerOn sets it, so the machine constructed or
// reset last is the current one.
SimPc* g_current = nullptr;
constexpr int kMaxDispatchDepth = 64;

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string AddressText(FarPtr p) { return Hex(p.segment, 4) + ":" + Hex(p.offset, 4); }
}  // namespace

void Fail(const std::string& what) { throw SimFailure(what); }

SimPc& Machine() {
    if (g_current == nullptr) Fail("a platform operation ran with no SimPc");
    return *g_current;
}

SimPc* SimPc::Current() { return g_current; }

// Installing the handlers only fills handlers_ and systemVectors_ for good; PowerOn then wipes
// memory and writes the vectors again from systemVectors_. The drive is mounted last because
// PowerOn replaces the SimDos object.
SimPc::SimPc(const std::string& hostRoot, Processor processor)
    : memory_(kMemorySize), builtProcessor_(processor), bios_(std::make_unique<SimBios>(*this)) {
    // The handlers of the BIOS and DOS are built once: they stay through
    // every reset, only their vectors are set again.
    bios_->Install();
    InstallDosVectors();
    PowerOn();
    if (!hostRoot.empty()) MountDrive('C', hostRoot);
}

void SimPc::Reset() {
    // This must be a copy, since PowerOn destroys the SimDos that holds the map.
    std::map<char, std::string> drives = dos_->drives;
    // Owner 0 marks the system handlers, which stay; those that programs registered go with their
    // memory blocks.
    for (auto it = handlers_.begin(); it != handlers_.end();) it = it->second.owner != 0 ? handlers_.erase(it) : std::next(it);
    PowerOn();
    for (const auto& [letter, root] : drives) MountDrive(letter, root);
}

// Every part of the machine's state as it is when the machine is switched
// on, but the handlers of the BIOS and DOS (they are already in place).
void SimPc::PowerOn() {
    g_current = this;
    std::memset(memory_.data(), 0, memory_.size());
    now_ = 0;
    timeLimit_ = 600 * kSecond;
    costs_ = Costs{};
    // Queued actions may hold pointers to UARTs, so they are dropped before InstallDevices
    // destroys the old devices.
    events_.clear();
    eventSequence_ = 0;
    unclaimedWrites_.clear();
    processor_ = builtProcessor_;
    tscHz_ = 100'000'000;
    tscOrigin_ = 0;
    if_ = true;
    flags_ = 0x0202;
    eflagsHigh_ = 0;
    regs_ = Registers{};
    freed_.clear();
    depth_ = 0;
    std::fill(std::begin(interruptCounts_), std::end(interruptCounts_), 0);
    pendingIdleCalls_ = 0;
    scanGeneration_ = 0;
    scanProcessed_ = 0;
    scanWords_.clear();
    speakerLog_.clear();
    bellLog_.clear();
    dos_ = std::make_unique<SimDos>(*this);
    blocks_.clear();
    processes_.clear();
    environment_ = {"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"};
    programParagraphs_ = 0x1010;
    residentParagraphs_ = 0x0A00;
    faults_.clear();
    std::fill(std::begin(dosCallCounts_), std::end(dosCallCounts_), 0);
    dosTakesInterrupts_ = false;
    criticalFlagAvailable_ = true;
    dosBreakPending_ = false;
    defaultCriticalAnswer_ = 2;
    dosDepth_ = 0;

    InstallDevices();
    InitMemory();
    // The memset above cleared the vector table too, so each system vector is written again.
    for (const auto& [number, address] : systemVectors_) SetVectorRaw(number, address);
    freshSegment_ = kArenaStart;
    // The command interpreter: the parent of every program and the owner of
    // the PSP that is current before and between programs.
    ProcessRecord shell;
    shell.path = "C:\\COMMAND.COM";
    // Both blocks start with owner 0 because the PSP segment is not known until the second
    // allocation; the owner is filled in afterwards.
    shell.environment = Allocate(0x10, 0, "shell environment");
    shell.psp = Allocate(0x40, 0, "shell");
    blocks_[shell.environment].ownerPsp = shell.psp;
    blocks_[shell.psp].ownerPsp = shell.psp;
    shell.running = true;
    processes_.push_back(shell);
    // The pointer must refer to the stored record, not to the local one that was copied in.
    running_ = &processes_.back();
    dos_->InitPsp(shell.psp, shell.psp, shell.environment, 0x40);
    currentPsp_ = shell.psp;
    dta_ = FarPtr{shell.psp, 0x80};
}

// A newer machine may already be current, and destroying an older one must not disconnect it.
SimPc::~SimPc() {
    if (g_current == this) g_current = nullptr;
}

// ---------------------------------------------------------------- memory

uint16_t SimPc::Peek16(uint32_t a) const { return static_cast<uint16_t>(Peek8(a) | (Peek8(a + 1) << 8)); }
uint32_t SimPc::Peek32(uint32_t a) const { return Peek16(a) | (static_cast<uint32_t>(Peek16(a + 2)) << 16); }
void SimPc::Poke16(uint32_t a, uint16_t v) {
    Poke8(a, static_cast<uint8_t>(v));
    Poke8(a + 1, static_cast<uint8_t>(v >> 8));
}
void SimPc::Poke32(uint32_t a, uint32_t v) {
    Poke16(a, static_cast<uint16_t>(v));
    Poke16(a + 2, static_cast<uint16_t>(v >> 16));
}

// Stops at the first zero byte or after max characters. It walks linear addresses, so text that
// crosses offset FFFFh continues into the next bytes instead of wrapping within its segment.
std::string SimPc::PeekText(FarPtr p, size_t max) const {
    std::string text;
    uint32_t a = Linear(p);
    while (text.size() < max && Peek8(a) != 0) text.push_back(static_cast<char>(Peek8(a++)));
    return text;
}

void SimPc::InitMemory() {
    const uint32_t bda = kBdaSegment << 4;
    Poke16(bda + kBdaComPorts, 0x3F8);
    Poke16(bda + kBdaComPorts + 2, 0x2F8);
    // Equal head and tail pointers mean an empty keyboard ring.
    Poke16(bda + kBdaKeyHead, kBdaKeyBufferStart);
    Poke16(bda + kBdaKeyTail, kBdaKeyBufferStart);
    Poke16(bda + kBdaKeyBufferStartPtr, kBdaKeyBufferStart);
    Poke16(bda + kBdaKeyBufferEndPtr, kBdaKeyBufferEnd);
    Poke8(bda + kBdaVideoMode, 3);
    Poke16(bda + kBdaColumns, kColumns);
    Poke16(bda + kBdaPageSize, 4000);
    Poke8(bda + kBdaActivePage, 0);
    Poke16(bda + kBdaCrtcBase, 0x3D4);
    // The BIOS data area holds the number of the last row, hence one less than the count.
    Poke8(bda + kBdaRows, kRows - 1);
    ClearScreen(0x07);
}

// Changes only the port table in the BIOS data area; no UART is created or moved. COM3, for
// example, is the word at kBdaComPorts + 4.
void SimPc::SetComPortBase(int number, uint16_t base) {
    if (number < 1 || number > 4) Fail("COM port number out of range");
    Poke16(BdaField(static_cast<uint16_t>(kBdaComPorts + 2 * (number - 1))), base);
}

uint32_t SimPc::TickCount() const { return Peek32(BdaField(kBdaTicks)); }
void SimPc::SetTickCount(uint32_t ticks) { Poke32(BdaField(kBdaTicks), ticks); }

// ---------------------------------------------------------------- devices

void SimPc::InstallDevices() {
    // uarts_ holds plain pointers to objects that devices_ owns, so the two lists are emptied
    // together.
    uarts_.clear();
    devices_.clear();
    // The interrupt controller comes first because the other devices are built with a reference to
    // it.
    auto pic = std::make_unique<Pic8259Pair>();
    pic_.reset(pic.release());
    pit_ = std::make_unique<Pit8254>(*pic_);
    rtc_ = std::make_unique<Rtc146818>(*pic_);
    kbc_ = std::make_unique<KeyboardController>(*pic_);
    uartIrqs_ = std::make_unique<IrqWiredOr>(*pic_);
    AddUart(0x3F8, 4);
    AddUart(0x2F8, 3);
}

// devices_ owns the UART and uarts_ gives it its COM number, by order of adding. The reference
// stays valid as the lists grow, until the devices are installed again.
Uart8250& SimPc::AddUart(uint16_t base, int irq) {
    auto uart = std::make_unique<Uart8250>(base, irq, uartIrqs_->AddInput());
    Uart8250& ref = *uart;
    uarts_.push_back(&ref);
    devices_.push_back(std::move(uart));
    return ref;
}

Uart8250& SimPc::Com(int number) {
    if (number < 1 || number > static_cast<int>(uarts_.size())) Fail("no such UART: COM" + std::to_string(number));
    return *uarts_[number - 1];
}

Device& SimPc::AddDevice(std::unique_ptr<Device> device) {
    Device& ref = *device;
    devices_.push_back(std::move(device));
    return ref;
}

IrqLines& SimPc::Irqs() { return *pic_; }

// The fixed devices first, then the added ones, in the order they came.
template <class F>
static void ForEachDevice(Pic8259Pair& pic, Pit8254& pit, Rtc146818& rtc, KeyboardController& kbc,
                          std::vector<std::unique_ptr<Device>>& devices, F f) {
    // The walk ends as soon as f returns true. On a port access the first device that claims the
    // port therefore wins, and an added device can't take a port that a fixed one claims.
    Device* fixed[] = {&pic, &pit, &rtc, &kbc};
    for (Device* d : fixed)
        if (f(*d)) return;
    for (auto& d : devices)
        if (f(*d)) return;
}

void SimPc::AdvanceDevices() {
    ForEachDevice(*pic_, *pit_, *rtc_, *kbc_, devices_, [&](Device& d) {
        d.Advance(now_);
        return false;
    });
}

// Devices are brought up to now_ first, so the register shows its state at this moment. A port
// that no device claims reads as FFh.
uint8_t SimPc::BusRead(uint16_t port) {
    AdvanceDevices();
    uint8_t value = 0xFF;
    ForEachDevice(*pic_, *pit_, *rtc_, *kbc_, devices_, [&](Device& d) {
        if (!d.Claims(port)) return false;
        value = d.Read(port, now_);
        return true;
    });
    return value;
}

void SimPc::BusWrite(uint16_t port, uint8_t value) {
    AdvanceDevices();
    bool claimed = false;
    ForEachDevice(*pic_, *pit_, *rtc_, *kbc_, devices_, [&](Device& d) {
        if (!d.Claims(port)) return false;
        d.Write(port, value, now_);
        claimed = true;
        return true;
    });
    // Writes that reach no device are logged with their time instead of failing.
    if (!claimed) unclaimedWrites_.push_back({port, value, now_});
}

void SimPc::SetPinAt(Uart8250& uart, ModemPin pin, uint64_t time, bool level) {
    Uart8250* u = &uart;
    At(time, [this, u, pin, level] {
        switch (pin) {
        case ModemPin::Cts: u->SetCts(level, now_); break;
        case ModemPin::Dsr: u->SetDsr(level, now_); break;
        case ModemPin::Dcd: u->SetDcd(level, now_); break;
        case ModemPin::Ri: u->SetRi(level, now_); break;
        }
    });
}

// Sets the start level, then flips it after each duration. With start 1000, durations 200 and 300
// and a high start level, the pin goes high at 1000, low at 1200 and high at 1500. The result is
// 1500, and the pin keeps its last level.
uint64_t SimPc::PlayPinDurations(Uart8250& uart, ModemPin pin, uint64_t start,
                                 const std::vector<std::chrono::nanoseconds>& durations, bool startLevel) {
    uint64_t t = start;
    bool level = startLevel;
    SetPinAt(uart, pin, t, level);
    for (auto d : durations) {
        t += static_cast<uint64_t>(d.count());
        level = !level;
        SetPinAt(uart, pin, t, level);
    }
    return t;
}

// ---------------------------------------------------------------- clock

void SimPc::At(uint64_t time, std::function<void()> action) {
    // A time in the past becomes the present. The sequence number in the key makes actions with
    // equal times run in the order they were queued.
    events_.emplace(std::make_pair(std::max(time, now_), eventSequence_++), std::move(action));
}

// The earliest time at which a queued action or a device has something to do, or kNever when there
// is none.
uint64_t SimPc::NextEventTime() const {
    uint64_t next = events_.empty() ? kNever : events_.begin()->first.first;
    next = std::min(next, pit_->NextEventTime());
    next = std::min(next, rtc_->NextEventTime());
    next = std::min(next, pic_->NextEventTime());
    next = std::min(next, kbc_->NextEventTime());
    for (auto& d : devices_) next = std::min(next, d->NextEventTime());
    return next;
}

void SimPc::RunDueEvents() {
    while (!events_.empty() && events_.begin()->first.first <= now_) {
        // The action is taken out of the queue before it runs, because it may queue others. One
        // that it queues for the present time still runs in this loop.
        auto action = std::move(events_.begin()->second);
        events_.erase(events_.begin());
        action();
    }
}

void SimPc::CheckTimeLimit() {
    if (now_ > timeLimit_)
        Fail("virtual time limit of " + std::to_string(timeLimit_ / kMs) + " ms passed (a wait that never ends?)");
}

// Jumps from event to event up to target. In each round the devices advance before the actions
// run, so that actions meet up-to-date devices, and interrupts come last, so that those raised by
// either are delivered at this same time. If a handler moves the clock itself, the checks against
// target still hold.
void SimPc::AdvanceTo(uint64_t target) {
    DeliverPendingInterrupts();
    int stuck = 0;
    while (now_ < target) {
        uint64_t next = NextEventTime();
        if (next > target) break;
        if (next <= now_) {
            // Several rounds at one time are normal; the count only catches a device whose event
            // never goes away, and it restarts whenever time moves.
            if (++stuck > 100000) Fail("a device keeps reporting an event at the present time");
        } else {
            stuck = 0;
            now_ = next;
        }
        AdvanceDevices();
        RunDueEvents();
        DeliverPendingInterrupts();
    }
    // No event is left up to target, so the rest of the interval passes in one step.
    if (now_ < target) {
        now_ = target;
        AdvanceDevices();
        RunDueEvents();
        DeliverPendingInterrupts();
    }
    CheckTimeLimit();
}

// Lets time pass with interrupts enabled whatever the caller's IF was. The plain assignment at the
// end puts IF back without delivering anything.
void SimPc::RunUntil(uint64_t time) {
    bool saved = if_;
    SetInterruptFlag(true);
    AdvanceTo(time);
    if_ = saved;
}

// Interrupts are enabled first, as a halted processor could otherwise never wake, and IF stays set
// on return. The clock moves by at least 1 ns even if the next event is already due, so a loop
// around this call always makes progress.
void SimPc::WaitForNextEvent(const char* what) {
    SetInterruptFlag(true);
    uint64_t next = NextEventTime();
    if (next == kNever) Fail(std::string("deadlock: ") + what + " with no event that could ever come");
    AdvanceTo(std::max(next, now_ + 1));
}

// ---------------------------------------------------------------- processor

void SimPc::SetProcessor(Processor processor, uint64_t tscHz) {
    // builtProcessor_ is left alone, so Reset returns to the processor given at construction.
    processor_ = processor;
    tscHz_ = tscHz;
    eflagsHigh_ = 0;
}

uint64_t SimPc::TimeStampCounter() const {
    // The product needs 128 bits: at 100 MHz the default limit of 600 s gives 6e11 * 1e8 = 6e19,
    // beyond 64 bits. At that rate 1000 ns count as 100 ticks.
    return tscOrigin_ + static_cast<uint64_t>(static_cast<unsigned __int128>(now_) * tscHz_ / 1000000000u);
}

// Enabling interrupts delivers waiting ones before this returns, so handlers may run inside the
// call.
void SimPc::SetInterruptFlag(bool enabled) {
    if_ = enabled;
    if (enabled) DeliverPendingInterrupts();
}

// Bit 1 always reads 1, bits 3 and 5 always 0; bits 12-15 by processor.
uint16_t SimPc::ReadFlagsRegister() const {
    // The mask clears bits 3, 5 and 9. IF then comes from if_, because the bit in flags_ is only
    // what was last written. Bits 12-15 read all ones on an 8086 and all zeros on a 286; later
    // processors keep what was written to 12-14, which is how programs tell them apart.
    uint16_t f = static_cast<uint16_t>((flags_ & ~0x0228u) | 0x0002u | (if_ ? 0x0200u : 0u));
    switch (processor_) {
    case Processor::I8086: return static_cast<uint16_t>(f | 0xF000);
    case Processor::I286: return static_cast<uint16_t>(f & 0x0FFF);
    default: return static_cast<uint16_t>(f & 0x7FFF);
    }
}

void SimPc::WriteFlagsRegister(uint16_t flags) {
    // Stored before IF changes, since handlers that run at that point may read the flags.
    flags_ = flags;
    SetInterruptFlag((flags & 0x0200) != 0);
}

uint32_t SimPc::ReadEflagsRegister() const {
    if (processor_ == Processor::I8086 || processor_ == Processor::I286) Fail("32-bit flags on a processor without them");
    return (eflagsHigh_ << 16) | ReadFlagsRegister();
}

void SimPc::WriteEflagsRegister(uint32_t eflags) {
    if (processor_ == Processor::I8086 || processor_ == Processor::I286) Fail("32-bit flags on a processor without them");
    // Bits a processor lacks read back as 0, so a program that tries to flip AC or ID sees whether
    // it sticks. The high half is kept shifted down by 16, which makes bit 18 bit 2 here.
    uint32_t writable = 0;
    if (processor_ != Processor::I386) writable |= 1u << 2;  // AC (bit 18)
    if (HasCpuid()) writable |= 1u << 5;                     // ID (bit 21)
    eflagsHigh_ = (eflags >> 16) & writable;
    WriteFlagsRegister(static_cast<uint16_t>(eflags));
}

// ---------------------------------------------------------------- interrupts

FarPtr SimPc::Vector(uint8_t number) const {
    // Each vector takes four bytes at the bottom of memory, offset first and then segment: int 28h
    // has its offset at A0h and its segment at A2h.
    return FarPtr{Peek16(number * 4u + 2), Peek16(number * 4u)};
}

void SimPc::SetVectorRaw(uint8_t number, FarPtr handler) {
    Poke16(number * 4u, handler.offset);
    Poke16(number * 4u + 2, handler.segment);
}

void SimPc::InstallSystemVector(uint16_t segment, uint16_t firstOffset, const char* owner, uint8_t number,
                                const std::string& name, std::function<void()> body) {
    char label[48];
    std::snprintf(label, sizeof label, "%s int %02Xh (%s)", owner, number, name.c_str());
    // Every vector number has its own 16-byte slot, so int 1Ch sits at firstOffset + 1C0h and no
    // two numbers share an address.
    const FarPtr address{segment, static_cast<uint16_t>(firstOffset + 16 * number)};
    handlers_[Linear(address)] = Handler{std::move(body), 0, label};
    systemVectors_[number] = address;
    SetVectorRaw(number, address);
}

// Gives a host function an address inside a live block, so that it dies with the block. The offset
// counts from the block's start, while the address uses a segment 10h higher and an offset 100h
// lower, which is the same linear place: the first handler of block 2000h is at 2010:0100, linear
// 20200h.
FarPtr SimPc::RegisterHandler(std::function<void()> body, uint16_t ownerSegment, const std::string& name) {
    auto it = blocks_.find(ownerSegment);
    if (it == blocks_.end()) Fail("RegisterHandler: " + Hex(ownerSegment, 4) + " is no live memory block");
    Block& block = it->second;
    // Handlers sit in the code segment that follows the PSP, 16 bytes apart.
    uint32_t offset = block.nextHandlerOffset;
    // Handlers start 200h bytes into the block, so a block of 40h paragraphs (400h bytes) has room
    // for 32.
    if (offset + 16 > block.paragraphs * 16u) Fail("RegisterHandler: block " + Hex(ownerSegment, 4) + " is full");
    block.nextHandlerOffset += 16;
    FarPtr address{static_cast<uint16_t>(ownerSegment + 0x10), static_cast<uint16_t>(offset - 0x100)};
    std::string label = name.empty() ? "handler" : name;
    handlers_[Linear(address)] = Handler{std::move(body), ownerSegment, label + " of block " + Hex(ownerSegment, 4)};
    return address;
}

bool SimPc::IsRegistered(FarPtr address) const { return handlers_.count(Linear(address)) != 0; }

std::string SimPc::DescribeAddress(FarPtr address) const {
    auto it = handlers_.find(Linear(address));
    if (it != handlers_.end()) return it->second.name;
    for (const FreedRange& r : freed_)
        if (Linear(address) >= r.begin && Linear(address) < r.end) return "freed memory (" + r.what + ")";
    return "unknown address " + AddressText(address);
}

FarPtr SimPc::BiosHandler(uint8_t number) const {
    auto it = systemVectors_.find(number);
    if (it == systemVectors_.end()) Fail("no sim handler for vector " + Hex(number, 2));
    return it->second;
}

// The one way into any handler, for interrupts and direct calls alike. An address without a live
// handler fails the test, with the freed block named if the address lies in one.
void SimPc::CallAddress(FarPtr address, bool clearIf, const char* how) {
    if (IsNull(address)) Fail(std::string(how) + " through a null address");
    auto it = handlers_.find(Linear(address));
    if (it == handlers_.end()) {
        for (const FreedRange& r : freed_)
            if (Linear(address) >= r.begin && Linear(address) < r.end)
                Fail(std::string(how) + " into freed memory at " + AddressText(address) + " (" + r.what + ")");
        Fail(std::string(how) + " to " + AddressText(address) + ", where no handler is");
    }
    if (depth_ >= kMaxDispatchDepth) Fail("interrupt nesting deeper than " + std::to_string(kMaxDispatchDepth));
    // A copy, because the handler may free its own block, which erases its entry in handlers_
    // while it is still running.
    std::function<void()> body = it->second.body;
    // The block leads to the process whose code this is. System handlers have none and leave
    // running_ as it was. currentPsp_ doesn't change either, just as a real interrupt leaves the
    // DOS PSP alone.
    ProcessRecord* owner = it->second.owner != 0 ? ProcessByPsp(blocks_.count(it->second.owner) ? blocks_[it->second.owner].ownerPsp : 0)
                                                 : nullptr;
    // The frame an interrupt pushes: flags (so iret restores IF) and the
    // code that was running.
    struct Frame {
        SimPc& pc;
        bool savedIf;
        ProcessRecord* savedRunning;
        // Runs on exceptions too, so a program that ends inside a handler still unwinds the
        // nesting correctly.
        ~Frame() {
            pc.if_ = savedIf;
            pc.running_ = savedRunning;
            --pc.depth_;
        }
    } frame{*this, if_, running_};
    ++depth_;
    // An interrupt clears IF on entry; a direct call to a handler keeps it. Either way the frame
    // restores the caller's value.
    if (clearIf) if_ = false;
    if (owner != nullptr) running_ = owner;
    body();
}

void SimPc::Interrupt(uint8_t number) {
    ++interruptCounts_[number];
    char how[32];
    std::snprintf(how, sizeof how, "int %02Xh", number);
    CallAddress(Vector(number), true, how);
}

void SimPc::CallHandler(FarPtr address) { CallAddress(address, false, "call of an interrupt handler"); }

// The interrupted code must not notice the handler, so its registers are put back. Interrupt alone
// doesn't do this, because a software interrupt may return results in them.
void SimPc::HardwareInterrupt(uint8_t vector) {
    Registers saved = regs_;
    Interrupt(vector);
    regs_ = saved;
}

void SimPc::DeliverPendingInterrupts() {
    // IF is tested again each round. During a handler it is clear, so further requests wait for
    // the return unless the handler enables interrupts itself.
    while (if_) {
        if (pic_->InterruptPending()) {
            HardwareInterrupt(pic_->Acknowledge());
        } else if (pendingIdleCalls_ > 0 && depth_ == 0 && dosDepth_ == 0) {
            // DOS raises int 28h only while it waits for console input,
            // never from inside another call.
            --pendingIdleCalls_;
            IdleCall();
        } else {
            return;
        }
    }
}

// ---------------------------------------------------------------- memory blocks

uint16_t SimPc::Allocate(uint16_t paragraphs, uint16_t ownerPsp, const std::string& name) {
    auto overlaps = [&](uint32_t begin, uint32_t end) {
        for (auto& [seg, b] : blocks_)
            if (begin < seg + b.paragraphs && seg < end) return true;
        return false;
    };
    uint32_t segment = 0;
    // Fresh memory first, so that a stale pointer into a freed block keeps
    // failing; reuse freed memory only when the rest is gone.
    if (freshSegment_ + paragraphs <= kArenaEnd) {
        // Fresh memory is handed out upwards and freeing never moves this mark back.
        segment = freshSegment_;
        freshSegment_ = static_cast<uint16_t>(freshSegment_ + paragraphs);
    } else {
        // First fit over the whole arena, one paragraph at a time.
        for (uint32_t s = kArenaStart; s + paragraphs <= kArenaEnd; ++s) {
            if (!overlaps(s, s + paragraphs)) {
                segment = s;
                break;
            }
        }
        if (segment == 0) Fail("out of conventional memory");
        uint32_t begin = segment << 4, end = (segment + paragraphs) << 4;
        // Addresses in the new block must no longer be reported as freed memory.
        freed_.erase(std::remove_if(freed_.begin(), freed_.end(),
                                    [&](const FreedRange& r) { return r.begin < end && begin < r.end; }),
                     freed_.end());
    }
    std::memset(&memory_[segment << 4], 0, static_cast<size_t>(paragraphs) << 4);
    // The last value is where the block's first handler goes: past 100h bytes for a PSP and
    // another 100h after it.
    blocks_[static_cast<uint16_t>(segment)] = Block{paragraphs, ownerPsp, name, 0x100 + 0x100};
    return static_cast<uint16_t>(segment);
}

// Drops the handlers in the half-open range and remembers it, so a later call there fails with the
// text in what. The ordered map allows the search by address.
void SimPc::Poison(uint32_t begin, uint32_t end, const std::string& what) {
    for (auto it = handlers_.lower_bound(begin); it != handlers_.end() && it->first < end;) it = handlers_.erase(it);
    if (begin < end) freed_.push_back({begin, end, what});
}

bool SimPc::BlockLive(uint16_t segment) const { return blocks_.count(segment) != 0; }

uint16_t SimPc::BlockParagraphs(uint16_t segment) const {
    auto it = blocks_.find(segment);
    return it == blocks_.end() ? 0 : it->second.paragraphs;
}

uint16_t SimPc::FreeBlock(uint16_t segment) {
    auto it = blocks_.find(segment);
    if (it == blocks_.end()) return 9;  // invalid memory block address
    // Copied because the size and name are still needed after the entry is erased.
    Block block = it->second;
    blocks_.erase(it);
    Poison(segment << 4, (segment + block.paragraphs) << 4, block.name + " at " + Hex(segment, 4) + ", freed");
    // Freeing the PSP block of a resident program counts as its removal from memory.
    for (ProcessRecord& p : processes_)
        if (p.psp == segment && p.resident) p.released = true;
    return 0;
}

ProcessRecord* SimPc::ProcessByPsp(uint16_t psp) {
    for (ProcessRecord& p : processes_)
        if (p.psp == psp) return &p;
    return nullptr;
}

ProcessRecord& SimPc::RunningProcess() { return *running_; }

// ---------------------------------------------------------------- processes

int SimPc::RunProcess(const std::string& programPath, const std::string& commandTail, std::function<void()> main) {
    // The tail area of the PSP has 128 bytes: one for the length, up to 126 of text and one for
    // the closing 0Dh.
    if (commandTail.size() > 126) Fail("command tail longer than 126 characters");
    ProcessRecord record;
    record.path = programPath;
    std::vector<uint8_t> env;
    for (const std::string& v : environment_) {
        env.insert(env.end(), v.begin(), v.end());
        env.push_back(0);
    }
    // An environment ends with an empty string, so one without variables still needs two zero
    // bytes.
    if (environment_.empty()) env.push_back(0);
    env.push_back(0);
    // After the variables DOS stores a word of 1 and the program's full path. With the default
    // variables (32 bytes) and the path C:\T.EXE this makes 32 + 3 + 9 = 44 bytes, rounded up to 3
    // paragraphs.
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), programPath.begin(), programPath.end());
    env.push_back(0);
    uint16_t envParagraphs = static_cast<uint16_t>((env.size() + 15) / 16);
    uint16_t parentPsp = currentPsp_;
    record.environment = Allocate(envParagraphs, 0, "environment of " + programPath);
    record.psp = Allocate(programParagraphs_, 0, programPath);
    blocks_[record.environment].ownerPsp = record.psp;
    blocks_[record.psp].ownerPsp = record.psp;
    for (size_t i = 0; i < env.size(); ++i) Poke8((record.environment << 4) + static_cast<uint32_t>(i), env[i]);
    dos_->InitPsp(record.psp, parentPsp, record.environment, programParagraphs_);
    uint32_t tail = (record.psp << 4) + 0x80;
    Poke8(tail, static_cast<uint8_t>(commandTail.size()));
    for (size_t i = 0; i < commandTail.size(); ++i) Poke8(tail + 1 + static_cast<uint32_t>(i), static_cast<uint8_t>(commandTail[i]));
    Poke8(tail + 1 + static_cast<uint32_t>(commandTail.size()), 0x0D);
    record.running = true;
    processes_.push_back(record);
    ProcessRecord& process = processes_.back();

    FarPtr parentDta = dta_;
    ProcessRecord* parentRunning = running_;
    int parentDepth = depth_;
    int parentDosDepth = dosDepth_;
    currentPsp_ = process.psp;
    dta_ = FarPtr{process.psp, 0x80};
    running_ = &process;
    if_ = true;
    int code = 0;
    bool resident = false;
    try {
        main();
        process.returnedWithoutExit = true;
    } catch (const ProcessEnd& end) {
        code = end.exitCode;
        resident = end.resident;
    }
    process.running = false;
    process.ended = true;
    process.exitCode = code;
    process.resident = resident;
    if (!resident) {
        dos_->CloseProcessFiles(process.psp);
        // DOS frees every block the process owns.
        std::vector<uint16_t> owned;
        // The segments are collected first because FreeBlock erases from the map this loop walks.
        for (auto& [seg, b] : blocks_)
            if (b.ownerPsp == process.psp) owned.push_back(seg);
        for (uint16_t seg : owned) FreeBlock(seg);
    }
    currentPsp_ = parentPsp;
    dta_ = parentDta;
    running_ = parentRunning;
    // The end may have come from deep inside handlers and DOS calls, so both depths return to the
    // parent's values.
    depth_ = parentDepth;
    dosDepth_ = parentDosDepth;
    if_ = true;
    return code;
}

// The program to end is the one whose PSP is current, as in DOS. The command interpreter, first in
// the list, can't end.
void SimPc::EndProcess(uint8_t exitCode, bool resident, uint16_t paragraphs) {
    ProcessRecord* process = ProcessByPsp(currentPsp_);
    if (process == nullptr || !process->running || process == &processes_.front())
        Fail("program end with PSP " + Hex(currentPsp_, 4) + " current, which is no running program");
    // Resident code that runs while another program's PSP is current would otherwise end that
    // program instead of itself.
    if (process != running_)
        Fail("program end with the PSP of " + process->path + " current while other code runs");
    if (resident) {
        auto it = blocks_.find(process->psp);
        if (it != blocks_.end()) {
            // At least 6 paragraphs stay, and the block never grows. For PSP 2000h with 1010h
            // paragraphs and 200h to keep, linear 22000h up to 30100h becomes freed memory, and
            // the word at PSP:0002, the first segment past the program, becomes 2200h.
            uint16_t keep = std::max<uint16_t>(paragraphs, 6);
            if (keep < it->second.paragraphs) {
                Poison((process->psp + keep) << 4, (process->psp + it->second.paragraphs) << 4,
                       "the part of " + process->path + " beyond what stayed resident");
                it->second.paragraphs = keep;
                Poke16((process->psp << 4) + 2, static_cast<uint16_t>(process->psp + keep));
            }
        }
    }
    throw ProcessEnd{process->psp, exitCode, resident};
}

// ---------------------------------------------------------------- keyboard events

void SimPc::ScanCodeArrives(uint8_t code, bool withWord, KeyInjection injection) {
    // Every code, press or release, gets a number, and scanWords_ ties the key to it. Both must be
    // in place before the controller receives the code, since that can lead to a keyboard
    // interrupt.
    ++scanGeneration_;
    if (withWord) scanWords_[scanGeneration_] = injection;
    kbc_->PressScanCode(code, now_);
}

void SimPc::PressKey(KeyCode key, uint8_t makeScanCode, uint64_t time, uint64_t releaseAfter) {
    At(time, [this, key, makeScanCode] { ScanCodeArrives(makeScanCode, true, KeyInjection{key, false}); });
    // The release code is the press code with bit 7 set, such as 9Eh for 1Eh. With releaseAfter 0
    // the key is never released.
    if (releaseAfter != 0)
        At(time + releaseAfter, [this, makeScanCode] {
            ScanCodeArrives(static_cast<uint8_t>(makeScanCode | 0x80), false, KeyInjection{0, false});
        });
}

void SimPc::CtrlBreakAt(uint64_t time) {
    At(time, [this] { ScanCodeArrives(0x46, true, KeyInjection{0, true}); });
    At(time + 20 * kMs, [this] { ScanCodeArrives(0xC6, false, KeyInjection{0, false}); });
}

// ---------------------------------------------------------------- DOS events

FarPtr SimPc::InDosAddress() const { return FarPtr{kDosSegment, kInDosOffset}; }
FarPtr SimPc::CriticalErrorFlagAddress() const { return FarPtr{kDosSegment, kCriticalErrorOffset}; }
uint8_t SimPc::InDos() const { return Peek8(InDosAddress()); }
void SimPc::SetInDos(uint8_t value) { Poke8(InDosAddress(), value); }
void SimPc::SetCriticalErrorFlag(uint8_t value) { Poke8(CriticalErrorFlagAddress(), value); }

void SimPc::InDosAt(uint64_t time, uint8_t value) {
    At(time, [this, value] { SetInDos(value); });
}

// Counts up and down instead of setting a value, so the window nests with real DOS calls: if one
// is active, InDOS goes from 1 to 2 and back. InDosAt, by contrast, overwrites the count.
void SimPc::InDosWindow(uint64_t from, uint64_t to) {
    At(from, [this] { SetInDos(static_cast<uint8_t>(InDos() + 1)); });
    At(to, [this] { SetInDos(static_cast<uint8_t>(InDos() - 1)); });
}

void SimPc::IdleCallAt(uint64_t time) {
    // Only notes the request. DeliverPendingInterrupts makes the call once IF is set and no
    // handler or DOS call is active.
    At(time, [this] { ++pendingIdleCalls_; });
}

// InDOS is raised during int 28h, as DOS itself does while it waits for input, and drops again
// even if the handler leaves by an exception.
void SimPc::IdleCall() {
    SetInDos(static_cast<uint8_t>(InDos() + 1));
    struct Restore {
        SimPc& pc;
        ~Restore() { pc.SetInDos(static_cast<uint8_t>(pc.InDos() - 1)); }
    } restore{*this};
    HardwareInterrupt(0x28);
}

}  // namespace sim
