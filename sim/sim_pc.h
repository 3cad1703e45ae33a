// The simulated PC: memory, a virtual clock with a queue of timed events, the
// devices on the I/O bus, a processor model, a BIOS and a DOS, and the
// interrupt machinery that runs product hooks through the real vector table.
//
// A test creates one SimPc (it becomes the current machine that the platform
// functions reach), mounts a host directory as drive C:, writes files, scripts
// events, and runs the program with RunProcess. Everything is deterministic.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/far.h"
#include "platform/types.h"
#include "sim/device.h"
#include "sim/sim_error.h"

namespace sim {

class Pic8259Pair;
class Pit8254;
class Rtc146818;
class KeyboardController;
class Uart8250;
class IrqWiredOr;
class SimBios;
class SimDos;

constexpr uint64_t kNs = 1;
constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;
constexpr uint64_t kSecond = 1000 * kMs;

enum class Processor { I8086, I286, I386, I486, Pentium };

// What each platform operation costs in virtual time.
struct Costs {
    uint64_t port = 1 * kUs;
    uint64_t far = 100 * kNs;
    uint64_t cpu = 100 * kNs;  // flags, cli/sti, CPUID
    uint64_t tsc = 50 * kNs;
    uint64_t bios = 20 * kUs;
    uint64_t dos = 50 * kUs;       // file and directory services
    uint64_t dosSimple = 5 * kUs;  // PSP, DTA, vectors, drive, InDOS address
};

// The registers that BIOS services and the sim's handlers pass values in.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool zf = false, cf = false;
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    void SetAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void SetAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

struct SpeakerEvent {
    uint64_t time;
    uint16_t frequency;  // 0: off
};

struct PortAccess {
    uint16_t port;
    uint8_t value;
    uint64_t time;
};

struct ProcessRecord {
    std::string path;
    uint16_t psp = 0;
    uint16_t environment = 0;
    bool running = false;
    bool ended = false;
    bool resident = false;     // ended with keep resident
    bool released = false;     // its block was freed after it stayed resident
    bool returnedWithoutExit = false;
    int exitCode = -1;
    // Per-process state of the platform's fixed handlers.
    bool breakPending = false;
    FarPtr breakHandler{0, 0};
    FarPtr failingCriticalErrorHandler{0, 0};
    FarPtr ignoringBreakHandler{0, 0};
};

enum class ModemPin { Cts, Dsr, Dcd, Ri };

class SimPc {
public:
    // Creates the machine and makes it the current one. `hostRoot`, when not
    // empty, is mounted as drive C:.
    explicit SimPc(const std::string& hostRoot = "", Processor processor = Processor::Pentium);
    ~SimPc();
    SimPc(const SimPc&) = delete;
    SimPc& operator=(const SimPc&) = delete;

    static SimPc* Current();
    // Makes the machine as it was when it was built, with the same drives
    // mounted (their files are the host's, left as they are): memory,
    // devices, clock, vectors, DOS and processes, every fault and log. Only
    // between programs, not from inside one. Cheaper than building another.
    void Reset();

    // ---- Memory (no cost, no interrupts: the test's and the sim's view) ----
    static uint32_t Linear(FarPtr p) { return ((static_cast<uint32_t>(p.segment) << 4) + p.offset) & 0xFFFFF; }
    uint8_t Peek8(uint32_t linear) const { return memory_[linear & 0xFFFFF]; }
    uint16_t Peek16(uint32_t linear) const;
    uint32_t Peek32(uint32_t linear) const;
    void Poke8(uint32_t linear, uint8_t v) { memory_[linear & 0xFFFFF] = v; }
    void Poke16(uint32_t linear, uint16_t v);
    void Poke32(uint32_t linear, uint32_t v);
    uint8_t Peek8(FarPtr p) const { return Peek8(Linear(p)); }
    uint16_t Peek16(FarPtr p) const { return Peek16(Linear(p)); }
    uint32_t Peek32(FarPtr p) const { return Peek32(Linear(p)); }
    void Poke8(FarPtr p, uint8_t v) { Poke8(Linear(p), v); }
    void Poke16(FarPtr p, uint16_t v) { Poke16(Linear(p), v); }
    void Poke32(FarPtr p, uint32_t v) { Poke32(Linear(p), v); }
    std::string PeekText(FarPtr p, size_t max = 256) const;  // up to the zero byte

    // BIOS data area helpers.
    void SetComPortBase(int number, uint16_t base);  // 1..4
    uint32_t TickCount() const;
    void SetTickCount(uint32_t ticks);

    // ---- Clock and events ----
    uint64_t Now() const { return now_; }
    Costs& costs() { return costs_; }
    // Moves the clock forward; interrupts are delivered on the way while IF
    // is set, as during any platform operation.
    void AdvanceTo(uint64_t time);
    void AdvanceBy(uint64_t ns) { AdvanceTo(now_ + ns); }
    // Runs with interrupts enabled until `time` (a test idling the machine).
    void RunUntil(uint64_t time);
    // A platform operation's cost: advance and deliver.
    void Charge(uint64_t ns) { AdvanceTo(now_ + ns); }
    // Waits for the next scripted or device event, interrupts enabled; fails
    // when nothing can ever happen (deadlock) or past the time limit.
    void WaitForNextEvent(const char* what);
    void SetTimeLimit(uint64_t ns) { timeLimit_ = ns; }
    // A scripted event at `time` (clamped to now). Events at equal times run
    // in the order they were scheduled.
    void At(uint64_t time, std::function<void()> action);
    uint64_t NextEventTime() const;
    bool HasScriptedEvents() const { return !events_.empty(); }

    // ---- Devices and the I/O bus ----
    Pic8259Pair& Pic() { return *pic_; }
    Pit8254& Pit() { return *pit_; }
    Rtc146818& Rtc() { return *rtc_; }
    KeyboardController& Kbc() { return *kbc_; }
    // COM1 (3F8h, IRQ 4) and COM2 (2F8h, IRQ 3) exist from the start.
    Uart8250& Com(int number);
    // Another UART (e.g. base 2E8h on IRQ 10); not entered in the BDA table.
    Uart8250& AddUart(uint16_t base, int irq);
    Device& AddDevice(std::unique_ptr<Device> device);
    IrqLines& Irqs();
    // Bus access without cost or interrupt delivery (the sim's BIOS).
    uint8_t BusRead(uint16_t port);
    void BusWrite(uint16_t port, uint8_t value);
    const std::vector<PortAccess>& UnclaimedWrites() const { return unclaimedWrites_; }
    // Timed edges of one UART input: the pin goes to `startLevel` at
    // `start`, then toggles after each duration. Returns the last edge time.
    uint64_t PlayPinDurations(Uart8250& uart, ModemPin pin, uint64_t start,
                              const std::vector<std::chrono::nanoseconds>& durations, bool startLevel);
    void SetPinAt(Uart8250& uart, ModemPin pin, uint64_t time, bool level);

    // ---- Processor ----
    void SetProcessor(Processor processor, uint64_t tscHz = 100'000'000);
    Processor processor() const { return processor_; }
    uint64_t TscHz() const { return tscHz_; }
    // The counter's value at time 0, as on a machine that has been up for
    // weeks; 0 unless set.
    void SetTscOrigin(uint64_t origin) { tscOrigin_ = origin; }
    uint64_t TimeStampCounter() const;
    bool InterruptFlag() const { return if_; }
    // cli / sti semantics; sti delivers what is pending.
    void SetInterruptFlag(bool enabled);
    uint16_t ReadFlagsRegister() const;
    void WriteFlagsRegister(uint16_t flags);
    uint32_t ReadEflagsRegister() const;
    void WriteEflagsRegister(uint32_t eflags);
    bool HasCpuid() const { return processor_ == Processor::I486 || processor_ == Processor::Pentium; }

    // ---- Interrupts and the handler registry ----
    FarPtr Vector(uint8_t number) const;
    void SetVectorRaw(uint8_t number, FarPtr handler);  // writes the IVT bytes
    // A product handler: a synthetic address inside the memory block at
    // `ownerSegment` (normally the owner's PSP). Dispatching to it runs `body`.
    FarPtr RegisterHandler(std::function<void()> body, uint16_t ownerSegment, const std::string& name = "");
    // What an address is, for failure messages and tests ("BIOS int 08h", ...).
    std::string DescribeAddress(FarPtr address) const;
    bool IsRegistered(FarPtr address) const;
    // Software interrupt: through the IVT, IF cleared inside.
    void Interrupt(uint8_t number);
    // pushf + far call: IF left as it is inside, restored on return.
    void CallHandler(FarPtr address);
    // Hardware interrupts while IF is set and the PIC raises INTR; pending
    // DOS-idle calls at the foreground level.
    void DeliverPendingInterrupts();
    int DispatchDepth() const { return depth_; }
    Registers& Regs() { return regs_; }
    // Count of dispatches per vector number through Interrupt/hardware.
    uint64_t InterruptCount(uint8_t number) const { return interruptCounts_[number]; }
    // Addresses of the sim's own handlers.
    FarPtr BiosHandler(uint8_t number) const;

    // ---- Keyboard ----
    // A key press through the keyboard controller and IRQ 1: the BIOS int 09h
    // stores `key` in the buffer when it sees the make code. The release
    // code follows after `releaseAfter` (0: none).
    void PressKey(KeyCode key, uint8_t makeScanCode, uint64_t time, uint64_t releaseAfter = 20 * kMs);
    // Ctrl-Break on the keyboard: int 09h empties the buffer, raises int 1Bh
    // and stores the word 0000h.
    void CtrlBreakAt(uint64_t time);
    // Directly into the buffer, as int 16h function 05h does (no cost).
    bool StoreKey(KeyCode key);
    std::vector<KeyCode> KeyBuffer() const;
    void ClearKeyBuffer();

    // ---- Screen (B800:0000, 80 x 25) ----
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    char ScreenChar(int row, int column) const;
    uint8_t ScreenAttribute(int row, int column) const;
    std::string ScreenRow(int row) const;  // trailing blanks removed
    // All rows up to the last non-blank one, each ended by '\n'.
    std::string ScreenText() const;
    // Like ScreenText, with "<XX>" before every cell whose attribute differs
    // from the cell before it (the first cell of a row compares with 07h).
    std::string ScreenTextWithAttributes() const;
    void ClearScreen(uint8_t attribute = 0x07);
    int CursorRow() const;
    int CursorColumn() const;
    void SetCursor(int row, int column);
    const std::vector<SpeakerEvent>& SpeakerLog() const { return speakerLog_; }
    const std::vector<uint64_t>& BellLog() const { return bellLog_; }
    void LogSpeaker(uint16_t frequency) { speakerLog_.push_back({now_, frequency}); }

    // ---- DOS: drives, files and faults ----
    void MountDrive(char letter, const std::string& hostDirectory);
    // The host path of a DOS path (its 8.3 upper-case form), existing or not.
    std::string HostPath(const std::string& dosPath) const;
    void WriteFile(const std::string& dosPath, const std::string& contents);
    std::string ReadFile(const std::string& dosPath) const;  // fails if missing
    bool FileExists(const std::string& dosPath) const;
    void MakeDirectory(const std::string& dosPath);
    // DOS attribute bits read-only 01h, hidden 02h, system 04h.
    void SetFileAttributes(const std::string& dosPath, uint8_t attributes);
    uint8_t FileAttributes(const std::string& dosPath) const;
    // Names in a directory as DOS shows them, sorted.
    std::vector<std::string> ListDirectory(const std::string& dosPath) const;
    // Free space: writes that grow files stop after `bytes` more (-1: no
    // limit). A short write returns success with fewer bytes written, as DOS
    // does, or `errorCode` when it is not 0.
    void SetDiskFree(int64_t bytes, uint16_t errorCode = 0);
    // The `nth` (1-based) next call of DOS function `function` (AH) fails
    // with `error` and does nothing (a close still gives its handle back).
    void FailDosCall(uint8_t function, int nth, uint16_t error);
    // The `nth` next call of `function` meets a critical error: int 24h is
    // raised; "fail" returns `error` (a close still gives its handle back),
    // "ignore" succeeds, "retry" repeats the call, "abort" ends the current
    // process.
    void CriticalErrorOnDosCall(uint8_t function, int nth, uint16_t error);
    // What DOS's own int 24h handler answers (default 2: abort).
    void SetDefaultCriticalErrorAnswer(uint8_t answer) { defaultCriticalAnswer_ = answer; }
    // DOS file services enable interrupts part-way through (with InDOS set).
    void SetDosTakesInterrupts(bool enabled) { dosTakesInterrupts_ = enabled; }
    int OpenFileCount() const;
    uint64_t DosCallCount(uint8_t function) const { return dosCallCounts_[function]; }

    // ---- DOS: InDOS, idle, break ----
    FarPtr InDosAddress() const;
    FarPtr CriticalErrorFlagAddress() const;
    uint8_t InDos() const;
    void SetInDos(uint8_t value);
    void SetCriticalErrorFlag(uint8_t value);
    void SetCriticalErrorFlagAvailable(bool available) { criticalFlagAvailable_ = available; }
    bool CriticalErrorFlagAvailable() const { return criticalFlagAvailable_; }
    void InDosAt(uint64_t time, uint8_t value);
    // InDOS raised by one from `from` to `to`.
    void InDosWindow(uint64_t from, uint64_t to);
    // int 28h as DOS raises it while it waits for console input (InDOS 1),
    // at the first moment after `time` with IF set at the foreground level.
    void IdleCallAt(uint64_t time);

    // ---- DOS: processes and memory ----
    // Runs `main` as a DOS program: a memory block with a PSP, the command
    // tail (given as DOS stores it, normally with a leading blank) and an
    // environment whose argument 0 is `programPath`. Returns the exit code
    // of DosExit/DosKeepResident; a main that returns gives 0.
    int RunProcess(const std::string& programPath, const std::string& commandTail, std::function<void()> main);
    const std::deque<ProcessRecord>& Processes() const { return processes_; }
    const ProcessRecord& LastProcess() const { return processes_.back(); }
    ProcessRecord* ProcessByPsp(uint16_t psp);
    ProcessRecord& RunningProcess();  // the process whose code runs now
    uint16_t ShellPsp() const { return processes_.front().psp; }
    void SetEnvironment(const std::vector<std::string>& variables) { environment_ = variables; }
    void SetProgramParagraphs(uint16_t paragraphs) { programParagraphs_ = paragraphs; }
    // What KeepResidentImage keeps of a program's block, PSP included: the
    // resident part of the image, as the DOS build lays it out.
    void SetResidentParagraphs(uint16_t paragraphs) { residentParagraphs_ = paragraphs; }
    uint16_t ResidentParagraphs() const { return residentParagraphs_; }
    bool BlockLive(uint16_t segment) const;
    uint16_t BlockParagraphs(uint16_t segment) const;  // 0 when not a live block

    // ---- State the platform functions use ----
    uint16_t CurrentPsp() const { return currentPsp_; }
    void SetCurrentPsp(uint16_t psp) { currentPsp_ = psp; }
    FarPtr Dta() const { return dta_; }
    void SetDta(FarPtr dta) { dta_ = dta; }

    // The DOS behind platform/dos.h (sim_dos.h).
    SimDos& dos() { return *dos_; }

private:
    friend class SimBios;
    friend class SimDos;

    // The bracket of a DOS file service (SimDos::Service).
    template <class Work>
    uint16_t DosService(uint8_t function, Work work);
    bool TakeInjectedFailure(uint8_t function, uint16_t& error);
    bool TakeInjectedCriticalError(uint8_t function, uint16_t& error);
    uint8_t RaiseCriticalError();
    void CheckDosBreak();
    [[noreturn]] void EndProcess(uint8_t exitCode, bool resident, uint16_t paragraphs);
    uint16_t FreeBlock(uint16_t segment);

    struct Handler {
        std::function<void()> body;
        uint16_t owner;  // block segment; 0 for the sim's BIOS and DOS
        std::string name;
    };
    struct Block {
        uint16_t paragraphs;
        uint16_t ownerPsp;
        std::string name;
        uint32_t nextHandlerOffset;  // bytes from the block start
    };
    struct FreedRange {
        uint32_t begin, end;  // linear, end exclusive
        std::string what;
    };
    struct InjectedFault {
        uint8_t function;
        int countdown;
        uint16_t error;
        bool critical;
    };
    struct KeyInjection {
        KeyCode key;
        bool ctrlBreak;
    };

    void PowerOn();
    void InstallDevices();
    void InitMemory();
    void InstallDosVectors();
    // Puts a handler of the machine's own (BIOS or DOS) at
    // segment:firstOffset + 16 * number, named "<owner> int NNh (<name>)", and
    // points the vector at it.
    void InstallSystemVector(uint16_t segment, uint16_t firstOffset, const char* owner, uint8_t number,
                             const std::string& name, std::function<void()> body);
    void CallAddress(FarPtr address, bool clearIf, const char* how);
    void HardwareInterrupt(uint8_t vector);
    void AdvanceDevices();
    void RunDueEvents();
    void CheckTimeLimit();
    uint16_t Allocate(uint16_t paragraphs, uint16_t ownerPsp, const std::string& name);
    void Poison(uint32_t begin, uint32_t end, const std::string& what);
    void IdleCall();
    void ScanCodeArrives(uint8_t code, bool withWord, KeyInjection injection);


    // The state below is set by PowerOn, as the machine is switched on.
    std::vector<uint8_t> memory_;
    uint64_t now_;
    uint64_t timeLimit_;
    Costs costs_;
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events_;
    uint64_t eventSequence_;

    std::unique_ptr<Pic8259Pair> pic_;
    std::unique_ptr<Pit8254> pit_;
    std::unique_ptr<Rtc146818> rtc_;
    std::unique_ptr<KeyboardController> kbc_;
    std::unique_ptr<IrqWiredOr> uartIrqs_;
    std::vector<Uart8250*> uarts_;
    std::vector<std::unique_ptr<Device>> devices_;  // every device on the bus
    std::vector<PortAccess> unclaimedWrites_;

    const Processor builtProcessor_;
    Processor processor_;
    uint64_t tscHz_;
    uint64_t tscOrigin_;
    bool if_;
    uint16_t flags_;
    uint32_t eflagsHigh_;

    Registers regs_;
    // The BIOS's and DOS's handlers (owner 0) stay from the build on; the
    // programs' go at a reset.
    std::map<uint32_t, Handler> handlers_;
    std::map<uint8_t, FarPtr> systemVectors_;  // what the BIOS and DOS set
    std::vector<FreedRange> freed_;
    int depth_;
    uint64_t interruptCounts_[256];
    int pendingIdleCalls_;

    // Keyboard: the word that goes with each scan code the sim sent.
    uint64_t scanGeneration_;
    uint64_t scanProcessed_;
    std::map<uint64_t, KeyInjection> scanWords_;

    std::vector<SpeakerEvent> speakerLog_;
    std::vector<uint64_t> bellLog_;

    std::unique_ptr<SimBios> bios_;

    // DOS.
    std::unique_ptr<SimDos> dos_;
    std::map<uint16_t, Block> blocks_;
    uint16_t freshSegment_;
    std::deque<ProcessRecord> processes_;
    ProcessRecord* running_;
    uint16_t currentPsp_;
    FarPtr dta_;
    std::vector<std::string> environment_;
    uint16_t programParagraphs_;
    uint16_t residentParagraphs_;
    std::vector<InjectedFault> faults_;
    uint64_t dosCallCounts_[256];
    bool dosTakesInterrupts_;
    bool criticalFlagAvailable_;
    bool dosBreakPending_;
    uint8_t defaultCriticalAnswer_;
    int dosDepth_;
};

// The current machine; fails when no SimPc exists.
SimPc& Machine();

}  // namespace sim
