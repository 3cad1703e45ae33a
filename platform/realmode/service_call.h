// The one way the real-mode platform calls DOS and the BIOS: `int n` with
// its registers taken from a record, and all of them and the flags given
// back in it.
//
// Most services take and give only AX to DX: their record holds just those,
// which travel in the processor's own registers around an `int` written in
// line. So do those that add one more register: a segment in (DS for a
// far address in DS:DX, or ES), a far address out in ES:BX, or DI in; the
// segment registers are the program's own again right after the `int`. The
// record of the few that take or give more adds SI, DI, ES and DS; they
// pass through a small block in memory that the two routines of
// service_call.S load before the `int` and store after it.
#pragma once
#include <stddef.h>

#include "platform/far.h"
#include "platform/types.h"

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

constexpr uint8_t kVideoService = 0x10;
constexpr uint8_t kKeyboardService = 0x16;
constexpr uint8_t kDosService = 0x21;

struct ServiceRegisters {
    uint16_t ax, bx, cx, dx;
    uint16_t flags;  // out only

    explicit ServiceRegisters(uint16_t ax_, uint16_t bx_ = 0, uint16_t cx_ = 0, uint16_t dx_ = 0)
        : ax(ax_), bx(bx_), cx(cx_), dx(dx_) {}
    bool Carry() const { return (flags & kCarryFlag) != 0; }
    bool Zero() const { return (flags & kZeroFlag) != 0; }
};

// SI, DI, ES and DS as service_call.S reads and writes them.
struct ServiceBlock {
    uint16_t si, di, es, ds;
};
static_assert(offsetof(ServiceBlock, si) == 0, "ServiceBlock layout");
static_assert(offsetof(ServiceBlock, di) == 2, "ServiceBlock layout");
static_assert(offsetof(ServiceBlock, es) == 4, "ServiceBlock layout");
static_assert(offsetof(ServiceBlock, ds) == 6, "ServiceBlock layout");

// ES and DS are the program's data segment unless a call sets them.
struct FullServiceRegisters : ServiceRegisters, ServiceBlock {
    explicit FullServiceRegisters(uint16_t ax_, uint16_t bx_ = 0, uint16_t cx_ = 0, uint16_t dx_ = 0, uint16_t si_ = 0,
                                  uint16_t di_ = 0)
        : ServiceRegisters(ax_, bx_, cx_, dx_), ServiceBlock{si_, di_, 0, 0} {
        asm("movw %%ds, %0" : "=r"(ds));
        es = ds;
    }
};

template <uint8_t kInterrupt>
[[gnu::always_inline]] inline void CallService(ServiceRegisters& r) {
    if (kInterrupt == kVideoService) {  // some BIOSes change BP in int 10h
        asm volatile("pushl %%ebp\n\tint %[n]\n\tpopl %%ebp\n\tpushfw\n\tpopw %[flags]"
                     : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags)
                     : [n] "i"(kInterrupt)
                     : "esi", "edi", "cc", "memory");
    } else {
        asm volatile("int %[n]\n\tpushfw\n\tpopw %[flags]"
                     : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags)
                     : [n] "i"(kInterrupt)
                     : "cc", "memory");
    }
}

// DS:DX in, DX in the record. The segment travels in SI: a memory operand
// addressed through ESP would be read after the push.
template <uint8_t kInterrupt>
[[gnu::always_inline]] inline void CallServiceWithDs(ServiceRegisters& r, uint16_t ds) {
    asm volatile("pushw %%ds\n\tmovw %[ds], %%ds\n\tint %[n]\n\tpopw %%ds\n\tpushfw\n\tpopw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags)
                 : [n] "i"(kInterrupt), [ds] "S"(ds)
                 : "cc", "memory");
}

// ES in.
template <uint8_t kInterrupt>
[[gnu::always_inline]] inline void CallServiceWithEs(ServiceRegisters& r, uint16_t es) {
    asm volatile("movw %[es], %%es\n\tint %[n]\n\tpushw %%ds\n\tpopw %%es\n\tpushfw\n\tpopw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags)
                 : [n] "i"(kInterrupt), [es] "S"(es)
                 : "cc", "memory");
}

// DI in (ES:DI with ES the program's).
template <uint8_t kInterrupt>
[[gnu::always_inline]] inline void CallServiceWithDi(ServiceRegisters& r, uint16_t di) {
    asm volatile("int %[n]\n\tpushfw\n\tpopw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags), "+D"(di)
                 : [n] "i"(kInterrupt)
                 : "cc", "memory");
}

// A far address out in ES:BX, BX in the record.
template <uint8_t kInterrupt>
[[gnu::always_inline]] inline FarPtr CallServiceForEsBx(ServiceRegisters& r) {
    uint16_t es;
    asm volatile("int %[n]\n\tmovw %%es, %[es]\n\tpushw %%ds\n\tpopw %%es\n\tpushfw\n\tpopw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags), [es] "=S"(es)
                 : [n] "i"(kInterrupt)
                 : "cc", "memory");
    return FarPtr{es, r.bx};
}

// kovrin_service_enter takes the block's address in SI and loads the four
// registers from it, keeping the caller's SI, DI and EBP on the stack;
// kovrin_service_leave stores what the service left in them and restores
// the caller's, DS and ES the program's again, and leaves the flags alone.
template <uint8_t kInterrupt>
[[gnu::always_inline]] inline void CallService(FullServiceRegisters& r) {
    ServiceBlock* block = &r;
    asm volatile("calll kovrin_service_enter\n\tint %[n]\n\tcalll kovrin_service_leave\n\tpushfw\n\tpopw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [flags] "=rm"(r.flags)
                 : [n] "i"(kInterrupt), "S"(block)
                 : "cc", "memory");
}

// The address of a near object as a register value (DS-relative).
inline uint16_t NearAddress(const void* address) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address)); }
