// The one way the real-mode platform calls DOS and the BIOS: `int n` with
// every general register, DS and ES taken from a record, and all of them and
// the flags given back in it (service_call.S).
#pragma once
#include <stddef.h>

#include "platform/types.h"

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

struct ServiceRegisters {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t ds, es;  // the program's data segment unless a call sets them
    uint16_t flags;   // out only

    explicit ServiceRegisters(uint16_t ax_, uint16_t bx_ = 0, uint16_t cx_ = 0, uint16_t dx_ = 0, uint16_t si_ = 0,
                              uint16_t di_ = 0)
        : ax(ax_), bx(bx_), cx(cx_), dx(dx_), si(si_), di(di_), flags(0) {
        asm("movw %%ds, %0" : "=r"(ds));
        es = ds;
    }
    bool Carry() const { return (flags & kCarryFlag) != 0; }
    bool Zero() const { return (flags & kZeroFlag) != 0; }
};

// The entries of service_call.S, one per interrupt the platform calls.
extern "C" {
void kovrin_service_10(ServiceRegisters* r);
void kovrin_service_16(ServiceRegisters* r);
void kovrin_service_21(ServiceRegisters* r);
}
typedef void (*ServiceEntry)(ServiceRegisters* r);
constexpr ServiceEntry kVideoService = kovrin_service_10;
constexpr ServiceEntry kKeyboardService = kovrin_service_16;
constexpr ServiceEntry kDosService = kovrin_service_21;

inline void CallService(ServiceEntry service, ServiceRegisters& r) { service(&r); }

// The address of a near object as a register value (DS-relative).
inline uint16_t NearAddress(const void* address) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address));
}

// The common body (service_call.S) reads and writes the record at these
// offsets.
static_assert(offsetof(ServiceRegisters, ax) == 0, "ServiceRegisters layout");
static_assert(offsetof(ServiceRegisters, di) == 10, "ServiceRegisters layout");
static_assert(offsetof(ServiceRegisters, ds) == 12, "ServiceRegisters layout");
static_assert(offsetof(ServiceRegisters, es) == 14, "ServiceRegisters layout");
static_assert(offsetof(ServiceRegisters, flags) == 16, "ServiceRegisters layout");
