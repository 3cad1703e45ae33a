/*
 * Answers the CMOS index and data ports and works out the periodic, update and alarm flags from
 * elapsed virtual time. Advance compares the periods and whole seconds completed at last_ and at
 * `now` and sets flags in register C; UpdateIrq then combines them with the enables in register B
 * to set the interrupt line. Data port accesses call Advance first, so they see the flags due by
 * then. Any change to register B or C has to be followed by UpdateIrq.
 */
#include "sim/devices/rtc146818.h"

namespace sim {

namespace {
constexpr uint64_t kNsPerSecond = 1000000000u;
// Rate 6, for example, has a period of 976562.5 ns, which whole nanoseconds could not hold without
// drift.
constexpr uint64_t kScale = 32768;  // periods are kept in ns * 32768, exact
}  // namespace

Rtc146818::Rtc146818(IrqLines& irq_lines) : irq_lines_(irq_lines) {
    regs_[kRtcRegisterA] = 0x26;
    regs_[kRtcRegisterB] = 0x02;
    regs_[kRtcRegisterD] = 0x80;
}

bool Rtc146818::Claims(uint16_t port) const { return port == kCmosIndex || port == kCmosData; }

bool Rtc146818::DividerRunning() const { return ((regs_[kRtcRegisterA] & kRtcDivider) >> 4) < 6; }

uint64_t Rtc146818::PeriodicPeriodScaled() const {
    const int rate = regs_[kRtcRegisterA] & kRtcRate;
    if (rate == 0) return 0;
    // Rates 1 and 2 repeat rates 8 and 9 on the 32.768 kHz time base.
    const int shift = rate == 1 ? 7 : rate == 2 ? 8 : rate - 1;
    return kNsPerSecond << shift;
}

uint64_t Rtc146818::NextMultipleTime(uint64_t scaled_period, uint64_t after) {
    // Flag k is set at ceil(k * period); the first one later than `after`.
    const unsigned __int128 k = static_cast<unsigned __int128>(after) * kScale / scaled_period + 1;
    return static_cast<uint64_t>((k * scaled_period + kScale - 1) / kScale);
}

void Rtc146818::Advance(uint64_t now) {
    if (now <= last_) return;
    if (DividerRunning()) {
        const uint64_t period = PeriodicPeriodScaled();
        if (period != 0) {
            const auto before = static_cast<unsigned __int128>(last_) * kScale / period;
            const auto after = static_cast<unsigned __int128>(now) * kScale / period;
            if (after > before) {
                regs_[kRtcRegisterC] |= kRtcPf;
                // The flag is a single bit however many periods have passed, while pf_count_ adds
                // them all.
                pf_count_ += static_cast<uint64_t>(after - before);
            }
        }
        if (!(regs_[kRtcRegisterB] & kRtcSet) && now / kNsPerSecond > last_ / kNsPerSecond) {
            regs_[kRtcRegisterC] |= kRtcUf;
            // An alarm byte of C0h or more matches any time. Bytes are compared raw, so alarm and
            // time must use the same number format.
            auto matches = [this](int alarm, int time) { return regs_[alarm] >= 0xC0 || regs_[alarm] == regs_[time]; };
            if (matches(1, 0) && matches(3, 2) && matches(5, 4)) regs_[kRtcRegisterC] |= kRtcAf;
        }
    }
    // Moves on even while the divider is stopped, so that time leaves no backlog of flags when it
    // restarts.
    last_ = now;
    UpdateIrq();
}

uint64_t Rtc146818::NextEventTime() const {
    // While the line is high no further flag can raise it, so there is nothing to wake up for
    // until it drops.
    if (irq_level_ || !DividerRunning()) return kNever;
    uint64_t next = kNever;
    const uint8_t b = regs_[kRtcRegisterB];
    const uint64_t period = PeriodicPeriodScaled();
    if ((b & kRtcPie) && period != 0) next = NextMultipleTime(period, last_);
    // An enabled alarm asks for a wake-up every second; Advance then decides whether it matches.
    if ((b & (kRtcUie | kRtcAie)) && !(b & kRtcSet)) {
        const uint64_t second = (last_ / kNsPerSecond + 1) * kNsPerSecond;
        if (second < next) next = second;
    }
    return next;
}

void Rtc146818::UpdateIrq() {
    const uint8_t c = regs_[kRtcRegisterC];
    const uint8_t b = regs_[kRtcRegisterB];
    const bool irqf = ((c & kRtcPf) && (b & kRtcPie)) || ((c & kRtcAf) && (b & kRtcAie)) || ((c & kRtcUf) && (b & kRtcUie));
    regs_[kRtcRegisterC] = static_cast<uint8_t>(irqf ? (c | kRtcIrqf) : (c & ~kRtcIrqf));
    // The line is driven only on a change and stays high until register C is read or the enable is
    // cleared.
    if (irqf == irq_level_) return;
    irq_level_ = irqf;
    irq_lines_.SetIrq(kIrq, irqf);
}

uint8_t Rtc146818::Read(uint16_t port, uint64_t now) {
    if (port == kCmosIndex) return 0xFF;  // the index register is write-only
    Advance(now);
    uint8_t value = regs_[index_];
    if (index_ == kRtcRegisterA) value &= static_cast<uint8_t>(~kRtcUpdateInProgress);  // never inside an update
    if (index_ == kRtcRegisterC) {
        // Reading register C acknowledges all its flags at once and releases the line; `value` was
        // taken before the clear.
        regs_[kRtcRegisterC] = 0;
        UpdateIrq();
    }
    access_log_.push_back({index_, value, false, now});
    return value;
}

void Rtc146818::Write(uint16_t port, uint8_t value, uint64_t now) {
    if (port == kCmosIndex) {
        // Seven bits keep the index within 0-127. Selecting a register neither advances time nor
        // enters the log.
        index_ = value & 0x7F;
        nmi_masked_ = value & 0x80;
        return;
    }
    Advance(now);
    access_log_.push_back({index_, value, true, now});
    switch (index_) {
    case kRtcRegisterA:
        regs_[kRtcRegisterA] = value & static_cast<uint8_t>(~kRtcUpdateInProgress);
        break;
    case kRtcRegisterB:
        // SET stops updates and clears the update-ended interrupt enable.
        regs_[kRtcRegisterB] = (value & kRtcSet) ? static_cast<uint8_t>(value & ~kRtcUie) : value;
        break;
    case kRtcRegisterC:
    case kRtcRegisterD:
        return;  // read-only
    default:
        regs_[index_] = value;
    }
    // Enabling an interrupt whose flag is already set raises the line at once.
    UpdateIrq();
}

uint8_t Rtc146818::Peek(uint8_t reg) const { return regs_[reg & 0x7F]; }

// Stores directly, even into registers that Write treats as read-only, without advancing time or
// logging.
void Rtc146818::Poke(uint8_t reg, uint8_t value) {
    regs_[reg & 0x7F] = value;
    UpdateIrq();
}

}  // namespace sim
