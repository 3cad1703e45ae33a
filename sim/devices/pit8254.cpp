/*
 * Derives every channel's count and OUT pin from the input clocks elapsed since its count was
 * loaded, so no clock is ever stepped one by one. Evaluate and NextRisingEdge are pure functions
 * of a Channel and a clock number, while Advance moves clock_ forward, makes due count changes
 * permanent and passes channel 0's OUT to IRQ 0. Read, Write and SetGate call Advance first, so
 * they act on state settled at clock_. Whatever may change OUT outside Advance ends with DriveIrq,
 * so that the line follows the pin.
 */
#include "sim/devices/pit8254.h"

namespace sim {

namespace {

constexpr uint64_t kNoEdge = UINT64_MAX;
constexpr uint64_t kNsPerSecond = 1000000000u;

// Modes 6 and 7 count as modes 2 and 3, while Channel::mode keeps the number as written for
// Status.
int EffectiveMode(uint8_t mode) { return mode >= 6 ? mode - 4 : mode; }

uint16_t ToBcd(uint32_t value) {
    return static_cast<uint16_t>((value % 10) | ((value / 10 % 10) << 4) | ((value / 100 % 10) << 8) |
                                 ((value / 1000 % 10) << 12));
}

uint32_t FromBcd(uint16_t raw) {
    return (raw & 0xF) + ((raw >> 4) & 0xF) * 10 + ((raw >> 8) & 0xF) * 100 + ((raw >> 12) & 0xF) * 1000;
}

}  // namespace

Pit8254::Pit8254(IrqLines& irq_lines) : irq_lines_(irq_lines) {
    // Channel 0's OUT starts high; the first IRQ 0 edge is the end of the
    // first period.
    irq_level_ = true;
    // Channel 0 needs no lines here because the defaults in Channel already describe it.
    ch_[1].mode = 2;
    ch_[1].rw = 1;
    ch_[1].reload = 18;
    ch_[2].reload = 1331;
    ch_[2].gate = false;
    ch_[2].running = false;
    // A stopped channel reports idle_count, not reload, so both are set. loaded keeps its default
    // of true, which lets the first rising gate start the channel.
    ch_[2].idle_count = 1331;
}

bool Pit8254::Claims(uint16_t port) const { return port >= kPitChannel0 && port <= kPitControl; }

uint64_t Pit8254::ClocksAt(uint64_t ns) {
    // The product needs 128 bits: in 64 it would overflow after about 4.3 hours of virtual time.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * kInputHz / kNsPerSecond);
}

uint64_t Pit8254::TimeOfClock(uint64_t clock) {
    // Rounds up so that ClocksAt of the result gives the same clock back. Clock 1 falls at 838.1
    // ns: 839 converts to 1, but 838 would still convert to 0 and an event scheduled there would
    // come too early.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(clock) * kNsPerSecond + kInputHz - 1) / kInputHz);
}

Pit8254::State Pit8254::Evaluate(const Channel& ch, uint64_t clock) {
    if (!ch.running) return {ch.idle_count, ch.idle_out};
    uint64_t start = ch.start;
    uint64_t n = ch.reload;
    // A waiting count is honoured here even before Settle has stored it, so callers may ask about
    // a clock beyond the period boundary without changing the channel.
    if (ch.pending && clock >= ch.pending_at) {
        start = ch.pending_at;
        n = ch.pending_reload;
    }
    const uint64_t k = clock > start ? clock - start : 0;
    const uint64_t modulus = ch.bcd ? 10000 : 65536;
    uint64_t value = 0;
    bool out = true;
    switch (EffectiveMode(ch.mode)) {
    case 0:
    case 1:
        out = k >= n;
        // The count runs on below zero and wraps. With n = 5 it reads 0 at k = 5, where OUT rises,
        // and 65535 at k = 6, or 9999 in BCD.
        value = (n + modulus - k % modulus) % modulus;
        break;
    case 2: {
        const uint64_t phase = k % n;
        // With n = 4 the count goes 4, 3, 2, 1 and OUT is low only during the 1.
        out = phase != n - 1;
        value = n - phase;
        break;
    }
    case 3: {
        // Even counts: N/2 clocks high, N/2 low, falling by two. Odd counts:
        // (N+1)/2 high and (N-1)/2 low, the first step of each half by one
        // (high) or three (low) so that the rest fall by two.
        const uint64_t phase = k % n;
        const uint64_t high = (n + 1) / 2;
        // With n = 6 the count goes 6, 4, 2 with OUT high, then 6, 4, 2 with OUT low.
        if (n % 2 == 0) {
            out = phase < n / 2;
            value = out ? n - 2 * phase : n - 2 * (phase - n / 2);
        } else if (phase < high) {
            out = true;
            value = phase == 0 ? n : n - 1 - 2 * (phase - 1);
        } else {
            // With n = 5, high is 3: the count goes 5, 4, 2 with OUT high, then 5, 2 with OUT low.
            const uint64_t q = phase - high;
            out = false;
            value = q == 0 ? n : n - 3 - 2 * (q - 1);
        }
        break;
    }
    default:  // 4, 5: one clock low at the terminal count
        out = k != n;
        value = (n + modulus - k % modulus) % modulus;
        break;
    }
    // The full count does not fit the 16-bit register: 65536, or 10000 in BCD, reads as 0.
    const uint16_t count = ch.bcd ? ToBcd(static_cast<uint32_t>(value % 10000)) : static_cast<uint16_t>(value);
    return {count, out};
}

uint64_t Pit8254::NextRisingEdge(const Channel& ch, uint64_t clock) {
    if (!ch.running) return kNoEdge;
    uint64_t start = ch.start;
    uint64_t n = ch.reload;
    if (ch.pending && clock >= ch.pending_at) {
        start = ch.pending_at;
        n = ch.pending_reload;
    }
    // Before the pending count takes over, the old schedule's edges run up
    // to and including the boundary where it does.
    const uint64_t k = clock >= start ? clock - start : 0;
    switch (EffectiveMode(ch.mode)) {
    case 0:
    case 1:
        // These modes rise once per load. The comparison is strict, so an edge at `clock` itself
        // counts as already delivered.
        return start + n > clock ? start + n : kNoEdge;
    case 2:
    case 3:
        if (n < 2) return kNoEdge;  // OUT never toggles
        // Each period begins with the rise. With start 0 and n = 18, clock 17 gives 18 and clock
        // 18 gives 36.
        return start + (k / n + 1) * n;
    default:
        // OUT is low during clock start + n, so it rises one clock later.
        return start + n + 1 > clock ? start + n + 1 : kNoEdge;
    }
}

// Makes a due count change permanent. Evaluate gives the same answer before and after for clocks
// from pending_at on, but earlier clocks can no longer be asked about.
void Pit8254::Settle(Channel& ch, uint64_t clock) {
    if (ch.pending && clock >= ch.pending_at) {
        ch.start = ch.pending_at;
        ch.reload = ch.pending_reload;
        ch.pending = false;
    }
}

// With `edge` set, OUT rose at least once since the last call and `level` is where it stands now.
// A line that is already high is dropped first, since the receiver would otherwise see no change.
// Without `edge`, only a difference from irq_level_ is passed on.
void Pit8254::DriveIrq(bool edge, bool level) {
    if (edge) {
        if (irq_level_) irq_lines_.SetIrq(0, false);
        irq_lines_.SetIrq(0, true);
        ++irq0_edges_;
        irq_level_ = true;
        if (!level) {
            irq_lines_.SetIrq(0, false);
            irq_level_ = false;
        }
        return;
    }
    if (level == irq_level_) return;
    irq_level_ = level;
    irq_lines_.SetIrq(0, level);
    if (level) ++irq0_edges_;
}

void Pit8254::Advance(uint64_t now) {
    const uint64_t clock = ClocksAt(now);
    // One input clock lasts about 838 ns, so calls close together often land on the same clock and
    // have nothing to do.
    if (clock <= clock_) return;
    // The edge must be found before Settle. If a period of 100 from clock 0 gives way to a count
    // of 50 at 100, advancing from 90 to 120 finds the edge at 100; after Settle the search would
    // start from 100 and answer 150.
    const bool edge = NextRisingEdge(ch_[0], clock_) <= clock;
    for (Channel& ch : ch_) Settle(ch, clock);
    clock_ = clock;
    DriveIrq(edge, Evaluate(ch_[0], clock_).out);
}

uint64_t Pit8254::NextEventTime() const {
    const uint64_t edge = NextRisingEdge(ch_[0], clock_);
    return edge == kNoEdge ? kNever : TimeOfClock(edge);
}

uint8_t Pit8254::Status(int channel, uint64_t clock) const {
    const Channel& ch = ch_[channel];
    // null_count stays set after the first load; the status bit drops by itself once the clock
    // reaches null_until.
    const bool null_count = ch.null_count && clock < ch.null_until;
    return static_cast<uint8_t>((Evaluate(ch, clock).out ? kPitStatusOut : 0) | (null_count ? kPitStatusNullCount : 0) |
                                (ch.rw << 4) | (ch.mode << kPitModeShift) | (ch.bcd ? 1 : 0));
}

uint8_t Pit8254::Read(uint16_t port, uint64_t now) {
    if (port == kPitControl) return 0xFF;  // the control register cannot be read
    Advance(now);
    Channel& ch = ch_[port - kPitChannel0];
    // A latched status goes out first and leaves the low/high byte pointer alone.
    if (ch.status_latched) {
        ch.status_latched = false;
        return ch.latched_status;
    }
    const uint16_t count = ch.count_latched ? ch.latched_count : Evaluate(ch, clock_).count;
    bool high = ch.rw == 2;
    bool done = true;
    if (ch.rw == 3) {
        high = ch.read_high_next;
        // In low-then-high access the latch is held until the high byte is read, so both bytes
        // come from the same count: 1234h gives 34h, then 12h.
        done = high;
        ch.read_high_next = !ch.read_high_next;
    }
    if (done) ch.count_latched = false;
    return static_cast<uint8_t>(high ? count >> 8 : count & 0xFF);
}

void Pit8254::Write(uint16_t port, uint8_t value, uint64_t now) {
    // Edges due under the old programming are delivered before the write changes it.
    Advance(now);
    write_log_.push_back({port, value, now});
    if (port == kPitControl) {
        WriteControl(value, clock_);
    } else {
        const int index = port - kPitChannel0;
        Channel& ch = ch_[index];
        switch (ch.rw) {
        case 1:
            LoadCount(index, value, clock_);
            break;
        case 2:
            LoadCount(index, static_cast<uint32_t>(value) << 8, clock_);
            break;
        default:
            if (!ch.write_high_next) {
                ch.low_written = value;
                ch.write_high_next = true;
                if (EffectiveMode(ch.mode) == 0) {  // the first byte stops a mode 0 count
                    // The count must be taken while the channel still runs, because Evaluate
                    // returns idle_count once running is false.
                    ch.idle_count = Evaluate(ch, clock_).count;
                    ch.idle_out = false;
                    ch.running = false;
                }
            } else {
                ch.write_high_next = false;
                LoadCount(index, ch.low_written | (static_cast<uint32_t>(value) << 8), clock_);
            }
        }
    }
    DriveIrq(false, Evaluate(ch_[0], clock_).out);
}

void Pit8254::WriteControl(uint8_t value, uint64_t clock) {
    const int select = value >> kPitChannelShift;
    // This branch also takes select value 3, so the index into ch_ below stays within 0-2.
    if ((value & kPitReadBack) == kPitReadBack) {
        for (int index = 0; index < 3; ++index) {
            if (!(value & (kPitReadBackChannel0 << index))) continue;
            Channel& ch = ch_[index];
            // A set bit means do not latch: E2h latches only the status of channel 0.
            if (!(value & kPitReadBackNoCount) && !ch.count_latched) {
                ch.latched_count = Evaluate(ch, clock).count;
                ch.count_latched = true;
            }
            if (!(value & kPitReadBackNoStatus) && !ch.status_latched) {
                ch.latched_status = Status(index, clock);
                ch.status_latched = true;
            }
        }
        return;
    }
    Channel& ch = ch_[select];
    const int rw = (value >> 4) & 3;
    if (rw == 0) {  // counter latch
        if (!ch.count_latched) {
            ch.latched_count = Evaluate(ch, clock).count;
            ch.count_latched = true;
        }
        return;
    }
    // Freezes the count under the old mode and BCD setting, so it must come before both are
    // replaced.
    ch.idle_count = Evaluate(ch, clock).count;
    ch.mode = (value >> 1) & 7;
    ch.rw = static_cast<uint8_t>(rw);
    ch.bcd = value & 1;
    ch.idle_out = EffectiveMode(ch.mode) != 0;
    ch.running = false;
    // Makes the next count load at once instead of waiting for a period end, and keeps a gate edge
    // from starting the channel before then.
    ch.loaded = false;
    ch.pending = false;
    ch.write_high_next = false;
    ch.read_high_next = false;
    ch.count_latched = false;
    ch.status_latched = false;
    ch.null_count = true;
    ch.null_until = UINT64_MAX;
}

void Pit8254::LoadCount(int channel, uint32_t raw, uint64_t clock) {
    Channel& ch = ch_[channel];
    uint32_t n = ch.bcd ? FromBcd(static_cast<uint16_t>(raw)) : raw;
    // Zero stands for the largest count. This also keeps n at 1 or more, which the divisions by
    // the reload value rely on.
    if (n == 0) n = ch.bcd ? 10000 : 65536;
    const int mode = EffectiveMode(ch.mode);
    ch.null_count = true;
    if (ch.loaded && ch.running && (mode == 2 || mode == 3)) {
        // A running rate generator or square wave takes the new count at the
        // end of the present period.
        Settle(ch, clock);
        const uint64_t k = clock - ch.start;
        ch.pending = true;
        ch.pending_reload = n;
        // With start 0 and reload 100, a count written at clock 250 takes over at 300. Another
        // write before then replaces the waiting one.
        ch.pending_at = ch.start + (k / ch.reload + 1) * ch.reload;
        ch.null_until = ch.pending_at;
        return;
    }
    ch.reload = n;
    ch.start = clock;
    ch.loaded = true;
    ch.pending = false;
    ch.null_until = clock + 1;
    // Modes 1 and 5 wait for a rising gate even if the gate is already high; modes 2 and 3 wait
    // only while it is low. SetGate then starts them.
    const bool gated = mode == 1 || mode == 5 || ((mode == 2 || mode == 3) && !ch.gate);
    ch.running = !gated;
    if (gated) {
        ch.idle_count = static_cast<uint16_t>(ch.bcd ? ToBcd(n % 10000) : n);
        ch.idle_out = true;
    }
}

uint8_t Pit8254::Mode(int channel) const { return ch_[channel].mode; }

uint32_t Pit8254::Reload(int channel) const {
    const Channel& ch = ch_[channel];
    // A count still waiting for the period end is already reported here.
    return ch.pending ? ch.pending_reload : ch.reload;
}

uint16_t Pit8254::CurrentCount(int channel, uint64_t now) const {
    const uint64_t clock = ClocksAt(now);
    return Evaluate(ch_[channel], clock > clock_ ? clock : clock_).count;
}

bool Pit8254::Out(int channel, uint64_t now) const {
    const uint64_t clock = ClocksAt(now);
    return Evaluate(ch_[channel], clock > clock_ ? clock : clock_).out;
}

void Pit8254::SetGate(int channel, bool level, uint64_t now) {
    Advance(now);
    Channel& ch = ch_[channel];
    const int mode = EffectiveMode(ch.mode);
    // A rising gate starts the count afresh from the present clock, provided one was loaded. In
    // modes 0 and 4 the gate level is only recorded.
    if (level && !ch.gate && ch.loaded && mode != 0 && mode != 4) {
        Settle(ch, clock_);
        ch.pending = false;
        ch.start = clock_;
        ch.running = true;
    } else if (!level && ch.gate && (mode == 2 || mode == 3)) {
        // Dropping the gate in modes 2 and 3 freezes the count and forces OUT high at once.
        ch.idle_count = Evaluate(ch, clock_).count;
        ch.idle_out = true;
        ch.running = false;
    }
    ch.gate = level;
    DriveIrq(false, Evaluate(ch_[0], clock_).out);
}

}  // namespace sim
