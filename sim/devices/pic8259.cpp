#include "sim/devices/pic8259.h"

namespace sim {

namespace {
constexpr uint8_t kCascadeBit = 1u << kIrqCascade;
constexpr uint8_t kOcw2Rotate = 0x80;
}

Pic8259Pair::Pic8259Pair(uint8_t master_mask, uint8_t slave_mask) {
    master_.imr = master_mask;
    master_.vector_base = kPicMasterVectorBase;
    master_.icw3 = kCascadeBit;
    slave_.imr = slave_mask;
    slave_.vector_base = kPicSlaveVectorBase;
    slave_.icw3 = kIrqCascade;  // the slave's identity: its master line
}

void Pic8259Pair::SetIrq(int line, bool level) {
    if (line < 0 || line > 15) return;
    const bool slave = line >= 8;
    Chip& chip = slave ? slave_ : master_;
    const uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
    if (level && !(chip.lines & bit)) chip.irr |= bit;
    if (!level && (chip.irr & bit)) {
        // The request needs its line until the acknowledge. Where it was
        // the one that raised INT, INT stays up, and the acknowledge finds
        // nothing: the chip answers with its IR7 vector.
        const bool raisedInt = slave ? PendingLine() == line : BestRequest(master_, MasterIrr()) == (line & 7);
        if (raisedInt) chip.spurious = true;
        chip.irr = static_cast<uint8_t>(chip.irr & ~bit);
    }
    chip.lines = static_cast<uint8_t>(level ? (chip.lines | bit) : (chip.lines & ~bit));
}

bool Pic8259Pair::LineLevel(int line) const {
    if (line < 0 || line > 15) return false;
    const Chip& chip = line < 8 ? master_ : slave_;
    return (chip.lines >> (line & 7)) & 1u;
}

bool Pic8259Pair::Claims(uint16_t port) const {
    return port == kPicMasterCommand || port == kPicMasterMask || port == kPicSlaveCommand || port == kPicSlaveMask;
}

int Pic8259Pair::BestRequest(const Chip& chip, uint8_t irr) {
    const uint8_t requests = irr & static_cast<uint8_t>(~chip.imr);
    for (int level = 0; level < 8; ++level) {
        const uint8_t bit = static_cast<uint8_t>(1u << level);
        if (chip.isr & bit) return -1;  // this or a higher level is in service
        if (requests & bit) return level;
    }
    return -1;
}

bool Pic8259Pair::SlaveRequests() const { return slave_.spurious || BestRequest(slave_, slave_.irr) >= 0; }

uint8_t Pic8259Pair::MasterIrr() const {
    return static_cast<uint8_t>(master_.irr | (SlaveRequests() ? kCascadeBit : 0));
}

bool Pic8259Pair::InterruptPending() const { return master_.spurious || BestRequest(master_, MasterIrr()) >= 0; }

int Pic8259Pair::PendingLine() const {
    const int level = BestRequest(master_, MasterIrr());
    if (level == 2 && SlaveRequests()) {
        const int slave_level = BestRequest(slave_, slave_.irr);
        return slave_level < 0 ? -1 : 8 + slave_level;
    }
    return level;
}

// A request still there is served; only with none left is the answer the
// spurious vector.
uint8_t Pic8259Pair::Acknowledge() {
    const int level = BestRequest(master_, MasterIrr());
    master_.spurious = false;
    if (level < 0) return static_cast<uint8_t>(master_.vector_base + 7);
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    master_.irr = static_cast<uint8_t>(master_.irr & ~bit);
    if (!master_.auto_eoi) master_.isr |= bit;
    if (level == 2 && SlaveRequests()) {
        const int slave_level = BestRequest(slave_, slave_.irr);
        slave_.spurious = false;
        // The slave's request went before the acknowledge: the master
        // serves its level 2, the slave answers with its IR7 vector and
        // sets nothing in service.
        if (slave_level < 0) return static_cast<uint8_t>(slave_.vector_base + 7);
        const uint8_t slave_bit = static_cast<uint8_t>(1u << slave_level);
        slave_.irr = static_cast<uint8_t>(slave_.irr & ~slave_bit);
        if (!slave_.auto_eoi) slave_.isr |= slave_bit;
        return static_cast<uint8_t>(slave_.vector_base + slave_level);
    }
    return static_cast<uint8_t>(master_.vector_base + level);
}

uint8_t Pic8259Pair::Read(uint16_t port, uint64_t) {
    const bool slave = port >= 0xA0;
    Chip& chip = slave ? slave_ : master_;
    if (port & 1) return chip.imr;
    if (chip.read_isr) return chip.isr;
    return slave ? slave_.irr : MasterIrr();
}

void Pic8259Pair::Write(uint16_t port, uint8_t value, uint64_t now) {
    write_log_.push_back({port, value, now});
    const bool slave = port >= 0xA0;
    Chip& chip = slave ? slave_ : master_;
    if (port & 1)
        WriteData(chip, value);
    else
        WriteCommand(chip, slave, value);
}

void Pic8259Pair::WriteCommand(Chip& chip, bool slave, uint8_t value) {
    if (value & 0x10) {  // ICW1 starts the initialisation sequence
        chip.need_icw4 = value & 0x01;
        chip.single = value & 0x02;
        chip.level_triggered = value & 0x08;
        chip.imr = 0;
        chip.isr = 0;
        chip.spurious = false;
        chip.read_isr = false;
        chip.auto_eoi = false;
        chip.init_step = 2;
        return;
    }
    if (value & 0x08) {  // OCW3
        if (value & 0x02) chip.read_isr = value & 0x01;
        return;
    }
    // OCW2. Rotation is not modelled: only the end-of-interrupt part acts.
    const uint8_t command = value & 0xE0;
    int cleared = -1;
    if (command == kPicNonSpecificEoi || command == (kPicNonSpecificEoi | kOcw2Rotate)) {  // non-specific: highest in service
        for (int level = 0; level < 8; ++level) {
            if (chip.isr & (1u << level)) {
                cleared = level;
                break;
            }
        }
    } else if (command == kPicSpecificEoi || command == (kPicSpecificEoi | kOcw2Rotate)) {  // specific
        const int level = value & 0x07;
        if (chip.isr & (1u << level)) cleared = level;
    } else {
        return;  // rotate in auto-EOI mode, set priority, no operation
    }
    if (cleared >= 0) chip.isr = static_cast<uint8_t>(chip.isr & ~(1u << cleared));
    eoi_log_.push_back({slave, value, cleared});
}

void Pic8259Pair::WriteData(Chip& chip, uint8_t value) {
    switch (chip.init_step) {
    case 2:
        chip.vector_base = value & 0xF8;
        chip.init_step = chip.single ? (chip.need_icw4 ? 4 : 0) : 3;
        return;
    case 3:
        chip.icw3 = value;
        chip.init_step = chip.need_icw4 ? 4 : 0;
        return;
    case 4:
        chip.auto_eoi = value & 0x02;
        chip.init_step = 0;
        return;
    default:
        chip.imr = value;
    }
}

}  // namespace sim
