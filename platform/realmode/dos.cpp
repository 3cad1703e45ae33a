// MS-DOS services through int 21h. A set carry flag means failure, with the
// DOS error code in AX.
#include "platform/dos.h"

namespace {

struct Registers {
    uint32_t ax, bx, cx, dx, si, di;
};

// Calls int 21h with DS = ES = the program's data segment; returns the carry
// flag.
bool Int21(Registers& r) {
    bool carry;
    asm volatile("int $0x21\n\tsetc %6"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=qm"(carry)
                 :
                 : "cc", "memory");
    return carry;
}

uint32_t Near(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

DosResult Result(bool carry, const Registers& r) { return carry ? static_cast<DosResult>(r.ax) : kDosOk; }

}  // namespace

DosResult DosOpen(const char* path, OpenMode mode, FileHandle& handle) {
    Registers r{0x3D00u | static_cast<uint8_t>(mode), 0, 0, Near(path), 0, 0};
    bool carry = Int21(r);
    if (!carry) handle = static_cast<FileHandle>(r.ax);
    return Result(carry, r);
}

DosResult DosCreate(const char* path, FileHandle& handle) {
    Registers r{0x3C00, 0, 0, Near(path), 0, 0};
    bool carry = Int21(r);
    if (!carry) handle = static_cast<FileHandle>(r.ax);
    return Result(carry, r);
}

DosResult DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done) {
    Registers r{0x3F00, handle, count, Near(buffer), 0, 0};
    bool carry = Int21(r);
    done = carry ? 0 : static_cast<uint16_t>(r.ax);
    return Result(carry, r);
}

DosResult DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
    Registers r{0x4000, handle, count, Near(buffer), 0, 0};
    bool carry = Int21(r);
    done = carry ? 0 : static_cast<uint16_t>(r.ax);
    return Result(carry, r);
}

DosResult DosSeekEnd(FileHandle handle) {
    Registers r{0x4202, handle, 0, 0, 0, 0};
    return Result(Int21(r), r);
}

DosResult DosClose(FileHandle handle) {
    Registers r{0x3E00, handle, 0, 0, 0, 0};
    return Result(Int21(r), r);
}

DosResult DosDelete(const char* path) {
    Registers r{0x4100, 0, 0, Near(path), 0, 0};
    return Result(Int21(r), r);
}

DosResult DosRename(const char* from, const char* to) {
    Registers r{0x5600, 0, 0, Near(from), 0, Near(to)};
    return Result(Int21(r), r);
}

DosResult DosFindFirst(const char* pattern, uint8_t attributes) {
    Registers r{0x4E00, 0, attributes, Near(pattern), 0, 0};
    return Result(Int21(r), r);
}

DosResult DosFindNext() {
    Registers r{0x4F00, 0, 0, 0, 0, 0};
    return Result(Int21(r), r);
}

uint8_t DosCurrentDrive() {
    Registers r{0x1900, 0, 0, 0, 0, 0};
    Int21(r);
    return static_cast<uint8_t>(r.ax);
}

void DosSelectDrive(uint8_t drive) {
    Registers r{0x0E00, 0, 0, drive, 0, 0};
    Int21(r);
}

DosResult DosCurrentDirectory(uint8_t drive, char* path) {
    Registers r{0x4700, 0, 0, drive, Near(path), 0};
    return Result(Int21(r), r);
}

DosResult DosChangeDirectory(const char* path) {
    Registers r{0x3B00, 0, 0, Near(path), 0, 0};
    return Result(Int21(r), r);
}

DosResult DosMakeDirectory(const char* path) {
    Registers r{0x3900, 0, 0, Near(path), 0, 0};
    return Result(Int21(r), r);
}

uint16_t DosGetPsp() {
    Registers r{0x6200, 0, 0, 0, 0, 0};
    Int21(r);
    return static_cast<uint16_t>(r.bx);
}

void DosSetPsp(uint16_t segment) {
    Registers r{0x5000, segment, 0, 0, 0, 0};
    Int21(r);
}

// The calls below take or give a segment in ES or DS, which stay the
// program's data segment for the compiled code: they are switched inside the
// asm.

FarPtr DosGetDta() {
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(static_cast<uint16_t>(0x2F00))
                 : "memory");
    return FarPtr{segment, offset};
}

void DosSetDta(FarPtr dta) {
    asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x1A00)), "r"(dta.segment), "d"(static_cast<uint32_t>(dta.offset))
                 : "memory");
}

FarPtr DosInDosAddress() {
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(static_cast<uint16_t>(0x3400))
                 : "memory");
    return FarPtr{segment, offset};
}

// 5D06h gives the swappable data area in DS:SI; its first byte is the
// critical-error flag.
bool DosCriticalErrorAddress(FarPtr& address) {
    uint16_t segment, offset;
    bool carry;
    asm volatile("pushw %%ds\n\tint $0x21\n\tmovw %%ds, %0\n\tpopw %%ds\n\tsetc %2"
                 : "=r"(segment), "=S"(offset), "=qm"(carry)
                 : "a"(static_cast<uint16_t>(0x5D06))
                 : "ecx", "edx", "cc", "memory");
    if (carry) return false;
    address = FarPtr{segment, offset};
    return true;
}

DosResult DosFreeBlock(uint16_t segment) {
    uint16_t ax = 0x4900;
    bool carry;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tint $0x21\n\tpopw %%es\n\tsetc %1"
                 : "+a"(ax), "=qm"(carry)
                 : "r"(segment)
                 : "cc", "memory");
    return carry ? ax : kDosOk;
}

void DosKeepResident(uint8_t exitCode, uint16_t paragraphs) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x3100 | exitCode)), "d"(static_cast<uint32_t>(paragraphs)) : "memory");
    __builtin_unreachable();
}

void DosExit(uint8_t exitCode) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | exitCode)) : "memory");
    __builtin_unreachable();
}

TimeOfDay DosTimeOfDay() {
    Registers r{0x2C00, 0, 0, 0, 0, 0};
    Int21(r);
    return TimeOfDay{static_cast<uint16_t>(r.cx), static_cast<uint16_t>(r.dx)};
}
