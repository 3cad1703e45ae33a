#include "sim/devices/pit8254.h"

namespace sim {

Pit8254::Pit8254(IrqLines& irq_lines) : irq_lines_(irq_lines) {}
bool Pit8254::Claims(uint16_t port) const { return port >= 0x40 && port <= 0x43; }
uint8_t Pit8254::Read(uint16_t, uint64_t) { return 0; }
void Pit8254::Write(uint16_t, uint8_t, uint64_t) {}
void Pit8254::Advance(uint64_t) {}
uint64_t Pit8254::NextEventTime() const { return kNever; }
uint64_t Pit8254::ClocksAt(uint64_t ns) { return static_cast<uint64_t>((static_cast<unsigned __int128>(ns) * kInputHz) / 1000000000u); }
uint64_t Pit8254::TimeOfClock(uint64_t clock) { return static_cast<uint64_t>((static_cast<unsigned __int128>(clock) * 1000000000u + kInputHz - 1) / kInputHz); }
uint8_t Pit8254::Mode(int channel) const { return ch_[channel].mode; }
uint32_t Pit8254::Reload(int channel) const { return ch_[channel].reload; }
uint16_t Pit8254::CurrentCount(int, uint64_t) const { return 0; }
bool Pit8254::Out(int, uint64_t) const { return true; }
void Pit8254::SetGate(int channel, bool level, uint64_t) { ch_[channel].gate = level; }

}  // namespace sim
