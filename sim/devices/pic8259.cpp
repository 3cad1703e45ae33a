#include "sim/devices/pic8259.h"

namespace sim {

Pic8259Pair::Pic8259Pair(uint8_t master_mask, uint8_t slave_mask) {
    master_.imr = master_mask;
    slave_.imr = slave_mask;
    master_.vector_base = 0x08;
    slave_.vector_base = 0x70;
}
void Pic8259Pair::SetIrq(int, bool) {}
bool Pic8259Pair::Claims(uint16_t port) const {
    return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}
uint8_t Pic8259Pair::Read(uint16_t, uint64_t) { return 0; }
void Pic8259Pair::Write(uint16_t, uint8_t, uint64_t) {}
bool Pic8259Pair::InterruptPending() const { return false; }
uint8_t Pic8259Pair::Acknowledge() { return 0x0F; }
int Pic8259Pair::PendingLine() const { return -1; }
uint8_t Pic8259Pair::MasterIrr() const { return master_.irr; }
bool Pic8259Pair::LineLevel(int) const { return false; }

}  // namespace sim
