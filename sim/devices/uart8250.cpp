/*
 * Emulates the register side of a serial port. Port reads and writes, pin changes and injected
 * bytes all alter the same latched registers, and each path that can change an interrupt cause
 * ends in UpdateIrq, which works the line level out afresh from those registers. Modem inputs go
 * through UpdateModemStatus first, because the delta bits it latches are themselves a cause.
 * PeekIir serves both the IIR read and the IRQ level, so the two agree on what is pending.
 */
#include "sim/devices/uart8250.h"

namespace sim {

Uart8250::Uart8250(uint16_t base, int irq, IrqLines& irq_lines)
    : base_(base), irq_(irq), irq_lines_(irq_lines) {}

bool Uart8250::Claims(uint16_t port) const { return port >= base_ && port < base_ + 8; }

// The order of the tests is the priority. A lower cause keeps its latch while a higher one hides
// it: with IER 03h, a byte waiting and thre_pending_ set, this gives 04h until RBR is read, then
// 02h.
uint8_t Uart8250::PeekIir() const {
    if ((ier_ & kIerLineStatus) && (lsr_ & kLsrErrors)) return kIirLineStatus;
    if ((ier_ & kIerReceivedData) && (lsr_ & kLsrDataReady)) return kIirReceivedData;
    if ((ier_ & kIerTransmitterEmpty) && thre_pending_) return kIirTransmitterEmpty;
    if ((ier_ & kIerModemStatus) && (msr_ & kMsrChanges)) return kIirModemStatus;
    return kIirNoCause;
}

uint8_t Uart8250::Read(uint16_t port, uint64_t) {
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    uint8_t value = 0xFF;
    switch (port - base_) {
    case kUartRbr:
        // A divisor read returns before the receiver is touched, so a waiting byte stays ready.
        if (dlab) return static_cast<uint8_t>(divisor_ & 0xFF);
        value = rbr_;
        lsr_ = static_cast<uint8_t>(lsr_ & ~kLsrDataReady);
        break;
    case kUartIer:
        return dlab ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case kUartIir:
        value = PeekIir();
        // Reading the IIR is what acknowledges a THR-empty cause.
        if (value == kIirTransmitterEmpty) thre_pending_ = false;
        break;
    case kUartLcr:
        return lcr_;
    case kUartMcr:
        return mcr_;
    case kUartLsr:
        value = lsr_;
        // Only the error bits clear on reading. After an overrun LSR reads 63h once, then 61h, as
        // the byte itself is still waiting.
        lsr_ = static_cast<uint8_t>(lsr_ & ~kLsrErrors);
        break;
    case kUartMsr:
        value = msr_;
        // Bits 4-7 must survive, because UpdateModemStatus compares the lines against them.
        msr_ &= static_cast<uint8_t>(~kMsrChanges);
        break;
    case kUartScr:
        return scr_;
    }
    UpdateIrq();
    return value;
}

void Uart8250::Write(uint16_t port, uint8_t value, uint64_t now) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    // Logged before decoding, so writes that have no effect (FCR, LSR, MSR) are recorded too.
    write_log_.push_back({offset, value, dlab && offset <= 1, now});
    switch (offset) {
    case kUartRbr:
        if (dlab) {
            divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
            return;
        }
        // Transmission is instant: the THR is empty again at once. In
        // loopback the byte comes straight back into the receiver.
        thre_pending_ = true;
        if (Loopback()) {
            if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
            rbr_ = value;
            lsr_ |= kLsrDataReady;
        }
        break;
    case kUartIer:
        if (dlab) {
            divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
            return;
        }
        // Compares with the old ier_, so it must come before the assignment. Only a 0 to 1 change
        // raises the cause; rewriting a set bit does not revive one already acknowledged.
        if ((value & kIerTransmitterEmpty) && !(ier_ & kIerTransmitterEmpty)) thre_pending_ = true;
        ier_ = value & 0x0F;
        break;
    case kUartIir:  // FCR: no FIFO on this chip
        return;
    case kUartLcr:
        lcr_ = value;
        return;
    case kUartMcr:
        mcr_ = value & 0x1F;
        // Entering or leaving loopback swaps the source of the modem lines, which can set delta
        // bits, so this runs before UpdateIrq.
        UpdateModemStatus();
        break;
    case kUartScr:
        scr_ = value;
        return;
    default:  // LSR and MSR are read-only here
        return;
    }
    UpdateIrq();
}

void Uart8250::SetModemInputs(bool cts, bool dsr, bool dcd, uint64_t) {
    pin_cts_ = cts;
    pin_dsr_ = dsr;
    pin_dcd_ = dcd;
    UpdateModemStatus();
    UpdateIrq();
}

void Uart8250::SetCts(bool level, uint64_t now) { SetModemInputs(level, pin_dsr_, pin_dcd_, now); }
void Uart8250::SetDsr(bool level, uint64_t now) { SetModemInputs(pin_cts_, level, pin_dcd_, now); }
void Uart8250::SetDcd(bool level, uint64_t now) { SetModemInputs(pin_cts_, pin_dsr_, level, now); }

void Uart8250::SetRi(bool level, uint64_t) {
    pin_ri_ = level;
    UpdateModemStatus();
    UpdateIrq();
}

void Uart8250::InjectReceivedByte(uint8_t value, uint64_t) {
    if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
    rbr_ = value;
    lsr_ |= kLsrDataReady;
    UpdateIrq();
}

uint8_t Uart8250::ModemLinesNow() const {
    bool cts = pin_cts_, dsr = pin_dsr_, ri = pin_ri_, dcd = pin_dcd_;
    if (Loopback()) {
        cts = mcr_ & kMcrRts;
        dsr = mcr_ & kMcrDtr;
        ri = mcr_ & kMcrOut1;
        dcd = mcr_ & kMcrOut2;
    }
    return static_cast<uint8_t>((cts ? kMsrCts : 0) | (dsr ? kMsrDsr : 0) | (ri ? kMsrRi : 0) |
                                (dcd ? kMsrDcd : 0));
}

void Uart8250::UpdateModemStatus() {
    const uint8_t now_lines = ModemLinesNow();
    const uint8_t old_lines = msr_ & 0xF0;
    const uint8_t changed = now_lines ^ old_lines;
    uint8_t deltas = msr_ & 0x0F;
    if (changed & kMsrCts) deltas |= kMsrDcts;
    if (changed & kMsrDsr) deltas |= kMsrDdsr;
    if ((old_lines & kMsrRi) && !(now_lines & kMsrRi)) deltas |= kMsrTeri;
    if (changed & kMsrDcd) deltas |= kMsrDdcd;
    // Deltas gather over several changes until MSR is read; a line that goes and returns still
    // shows its delta.
    msr_ = now_lines | deltas;
}

void Uart8250::UpdateIrq() {
    const bool level = (mcr_ & kMcrOut2) && !Loopback() && PeekIir() != kIirNoCause;
    if (level == irq_level_) return;
    irq_level_ = level;
    irq_lines_.SetIrq(irq_, level);
}

}  // namespace sim
