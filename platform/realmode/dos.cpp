// MS-DOS services through int 21h. A set carry flag means failure, with the
// DOS error code in AX.
#include "platform/dos.h"
#include "platform/realmode/service_call.h"
#include "platform/transient.h"

namespace {

// The usual shape of a call: AX to DX in, DS and ES the program's own.
ServiceRegisters CallDos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    ServiceRegisters r(ax, bx, cx, dx);
    CallService<kDosService>(r);
    return r;
}

// A call that takes or gives SI, DI, ES or DS.
[[gnu::always_inline]] inline FullServiceRegisters CallDosFull(FullServiceRegisters r) {
    CallService<kDosService>(r);
    return r;
}

// AX counts as an error code only while carry is set; after a successful call it may hold a handle
// or a count, so it is replaced by kDosOk.
DosResult Result(const ServiceRegisters& r) { return r.Carry() ? static_cast<DosResult>(r.ax) : kDosOk; }

// A result in AX on success (a handle, a count), `failed` otherwise.
DosResult ResultIn(const ServiceRegisters& r, uint16_t& value, uint16_t failed) {
    // `failed` arrives by value, so a caller may pass the same variable for both arguments, and a
    // failed call then leaves that variable as it was.
    value = r.Carry() ? failed : r.ax;
    return Result(r);
}

// A call that gives a far address in ES:BX.
FarPtr CallDosForEsBx(uint16_t ax) {
    ServiceRegisters r(ax);
    return CallServiceForEsBx<kDosService>(r);
}

}  // namespace

DosResult DosOpen(const char* path, OpenMode mode, FileHandle& handle) {
    // The function number 3Dh goes in AH and the mode in AL. On failure `handle` keeps its old
    // value.
    return ResultIn(CallDos(static_cast<uint16_t>(0x3D00u | static_cast<uint8_t>(mode)), 0, 0, NearAddress(path)), handle,
                    handle);
}

DosResult DosCreate(const char* path, FileHandle& handle) {
    // CX = 0 asks for a file with no special attributes. An existing file of that name is cut to
    // length zero.
    return ResultIn(CallDos(0x3C00, 0, 0, NearAddress(path)), handle, handle);
}

DosResult DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done) {
    // Success with `done` below `count` means the end of the file was reached; on failure `done`
    // is 0.
    return ResultIn(CallDos(0x3F00, handle, count, NearAddress(buffer)), done, 0);
}

DosResult DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
    // A full disk does not set carry: it shows as kDosOk with `done` below `count`, so callers
    // must compare the two. A `count` of 0 cuts or extends the file to the current position.
    return ResultIn(CallDos(0x4000, handle, count, NearAddress(buffer)), done, 0);
}

DosResult DosSeekEnd(FileHandle handle, uint32_t& length) {
    // A move by 0 from the end returns the new position in DX:AX, which is the length: DX = 0001h
    // and AX = 0200h give 66048. The file position stays at the end, so reading from the start
    // needs DosSeekStart first.
    const ServiceRegisters r = CallDos(0x4202, handle);
    length = r.Carry() ? 0 : (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    return Result(r);
}

DosResult DosSeekStart(FileHandle handle, uint32_t position) {
    // The position travels in CX:DX, high word first: 00012345h becomes CX = 0001h and DX = 2345h.
    return Result(CallDos(0x4200, handle, static_cast<uint16_t>(position >> 16), static_cast<uint16_t>(position)));
}

DosResult DosClose(FileHandle handle) { return Result(CallDos(0x3E00, handle)); }

DosResult DosDelete(const char* path) { return Result(CallDos(0x4100, 0, 0, NearAddress(path))); }

DosResult DosRename(const char* from, const char* to) {
    // The old name goes in DS:DX and the new one in ES:DI, hence the variant that also loads DI.
    ServiceRegisters r(0x5600, 0, 0, NearAddress(from));
    CallServiceWithDi<kDosService>(r, NearAddress(to));
    return Result(r);
}

TRANSIENT_CODE DosResult DosFindFirst(const char* pattern, uint8_t attributes) {
    // DOS puts the match, and the state of the search, in the current disk transfer area.
    // DosFindNext continues from there, so the area must stay the same and intact between the two.
    return Result(CallDos(0x4E00, 0, attributes, NearAddress(pattern)));
}

TRANSIENT_CODE DosResult DosFindNext() { return Result(CallDos(0x4F00)); }

TRANSIENT_CODE uint8_t DosCurrentDrive() { return static_cast<uint8_t>(CallDos(0x1900).ax); }

// Drives count from 0 = A: here and in DosCurrentDrive, but DosCurrentDirectory takes 0 as the
// current drive and 1 as A:.
TRANSIENT_CODE void DosSelectDrive(uint8_t drive) { CallDos(0x0E00, 0, 0, drive); }

TRANSIENT_CODE DosResult DosCurrentDirectory(uint8_t drive, char* path) {
    // DOS wants the buffer in DS:SI, so the full record is needed. It writes up to 64 bytes, the
    // path without drive letter or leading backslash.
    return Result(CallDosFull(FullServiceRegisters(0x4700, 0, 0, drive, NearAddress(path))));
}

TRANSIENT_CODE DosResult DosChangeDirectory(const char* path) { return Result(CallDos(0x3B00, 0, 0, NearAddress(path))); }

TRANSIENT_CODE DosResult DosMakeDirectory(const char* path) { return Result(CallDos(0x3900, 0, 0, NearAddress(path))); }

uint16_t DosGetPsp() { return CallDos(0x6200).bx; }

void DosSetPsp(uint16_t segment) { CallDos(0x5000, segment); }

FarPtr DosGetDta() { return CallDosForEsBx(0x2F00); }

void DosSetDta(FarPtr dta) {
    // The area may lie in another program's segment, so DS is switched for the call.
    ServiceRegisters r(0x1A00, 0, 0, dta.offset);
    CallServiceWithDs<kDosService>(r, dta.segment);
}

TRANSIENT_CODE FarPtr DosInDosAddress() { return CallDosForEsBx(0x3400); }

// 5D06h gives the swappable data area in DS:SI; its first byte is the
// critical-error flag.
TRANSIENT_CODE bool DosCriticalErrorAddress(FarPtr& address) {
    const FullServiceRegisters r = CallDosFull(FullServiceRegisters(0x5D06));
    // On failure `address` is left untouched.
    if (r.Carry()) return false;
    address = FarPtr{r.ds, r.si};
    return true;
}

DosResult DosFreeBlock(uint16_t segment) {
    // The block is named by its segment in ES, as DOS returned it on allocation.
    ServiceRegisters r(0x4900);
    CallServiceWithEs<kDosService>(r, segment);
    return Result(r);
}

void DosKeepResident(uint8_t exitCode, uint16_t paragraphs) {
    // DX counts the 16-byte paragraphs to keep from the PSP on: 0100h keeps 4096 bytes.
    CallDos(static_cast<uint16_t>(0x3100 | exitCode), 0, 0, paragraphs);
    // DOS does not come back from this call, so no return path is generated.
    __builtin_unreachable();
}

TRANSIENT_CODE void DosExit(uint8_t exitCode) {
    CallDos(static_cast<uint16_t>(0x4C00 | exitCode));
    __builtin_unreachable();
}

TRANSIENT_CODE TimeOfDay DosTimeOfDay() {
    // CX holds hour and minute, DX second and hundredths, each in high and low byte: 14:30 gives
    // CX = 0E1Eh.
    const ServiceRegisters r = CallDos(0x2C00);
    return TimeOfDay{r.cx, r.dx};
}
