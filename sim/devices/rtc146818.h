// The MC146818 real-time clock and CMOS RAM at ports 70h (index) and 71h
// (data). Bit 7 of the index (the NMI mask on a PC) is not part of the
// register number; port 70h reads FFh.
//
// Registers 0-9 (time, date, alarm) hold whatever was written; the time does
// not advance. 0Ah: bit 7 UIP reads 0, bits 6-4 divider (11x holds the divider
// in reset: no periodic or update flags), bits 3-0 rate. 0Bh: SET 7, PIE 6,
// AIE 5, UIE 4, SQWE 3, DM 2, 24/12 1, DSE 0. 0Ch (read-only): IRQF 7, PF 6,
// AF 5, UF 4; reading it clears all four and drops IRQ 8. 0Dh: VRT, reads
// 80h. 0Eh-7Fh: CMOS RAM.
//
// The divider chain runs from time 0, so the periodic flag PF is set at the
// times ceil(k * P), k = 1, 2, ..., for the period P of the rate in register
// A: rate 1 256 Hz, 2 128 Hz, r >= 3 32768 >> (r - 1) Hz (3: 8192 Hz), 0 off.
// PF is set whether or not PIE is on. UF is set every whole second unless SET
// is on; AF with it when the alarm registers match the time registers (C0h
// or above matches anything). IRQF = PF&PIE | AF&AIE | UF&UIE, re-evaluated on
// every change; IRQ 8 follows IRQF and stays high until 0Ch is read.
//
// Reset state: A = 26h (1024 Hz), B = 02h (24-hour, BCD), time 00:00:00.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pic8259.h"
#include "platform/rtc146818.h"
#include "sim/device.h"

namespace sim {

class Rtc146818 : public Device {
public:
    // Registers and bits by the names of platform/rtc146818.h.
    static constexpr int kIrq = kIrqRtc;

    struct Access {
        uint8_t reg;
        uint8_t value;
        bool write;
        uint64_t time;
    };

    explicit Rtc146818(IrqLines& irq_lines);

    bool Claims(uint16_t port) const override;
    uint8_t Read(uint16_t port, uint64_t now) override;
    void Write(uint16_t port, uint8_t value, uint64_t now) override;
    void Advance(uint64_t now) override;
    // The next time IRQ 8 would rise: kNever while IRQF is already set or no
    // enabled flag can be set.
    uint64_t NextEventTime() const override;

    // Direct register access for the machine model and tests, no side
    // effects (Peek of 0Ch does not clear it).
    uint8_t Peek(uint8_t reg) const;
    void Poke(uint8_t reg, uint8_t value);
    uint8_t Index() const { return index_; }
    bool NmiMasked() const { return nmi_masked_; }
    bool IrqLevel() const { return irq_level_; }
    // Periodic period in ns times 32768 (exact), 0 when off.
    uint64_t PeriodicPeriodScaled() const;
    // Number of times PF has been set so far (whether or not it was pending).
    uint64_t PeriodicFlagsSet() const { return pf_count_; }
    // Register 0Ah-0Ch/71h accesses (the data port only) in order.
    const std::vector<Access>& AccessLog() const { return access_log_; }

private:
    static uint64_t NextMultipleTime(uint64_t scaled_period, uint64_t after);
    void UpdateIrq();
    bool DividerRunning() const;

    IrqLines& irq_lines_;
    uint8_t regs_[128] = {};
    uint8_t index_ = 0;
    bool nmi_masked_ = false;
    uint64_t last_ = 0;  // time of the last Advance
    bool irq_level_ = false;
    uint64_t pf_count_ = 0;
    std::vector<Access> access_log_;
};

}  // namespace sim
