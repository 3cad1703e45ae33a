#include "sim/devices/rtc146818.h"

namespace sim {

Rtc146818::Rtc146818(IrqLines& irq_lines) : irq_lines_(irq_lines) {
    regs_[kRegA] = 0x26;
    regs_[kRegB] = 0x02;
    regs_[kRegD] = 0x80;
}
bool Rtc146818::Claims(uint16_t port) const { return port == 0x70 || port == 0x71; }
uint8_t Rtc146818::Read(uint16_t, uint64_t) { return 0xFF; }
void Rtc146818::Write(uint16_t, uint8_t, uint64_t) {}
void Rtc146818::Advance(uint64_t) {}
uint64_t Rtc146818::NextEventTime() const { return kNever; }
uint8_t Rtc146818::Peek(uint8_t reg) const { return regs_[reg & 0x7F]; }
void Rtc146818::Poke(uint8_t reg, uint8_t value) { regs_[reg & 0x7F] = value; }
uint64_t Rtc146818::PeriodicPeriodScaled() const { return 0; }

}  // namespace sim
