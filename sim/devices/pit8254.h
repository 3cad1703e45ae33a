// The 8254 programmable interval timer at ports 40h-43h, input clock
// 1193180 Hz derived exactly from the virtual clock: the clock count at time
// t ns is floor(t * 1193180 / 1e9).
//
// Channel 0 is modelled fully for modes 0, 2, 3 and 4 (modes 1 and 5 wait for
// a gate edge, which channel 0's gate, tied high, never gives). Its OUT pin
// drives IRQ 0; every rising edge of OUT reaches the line as an edge even
// when several periods pass between two calls of Advance. Channels 1 and 2
// count the same way but drive nothing; channel 2's gate (port 61h bit 0 on a
// PC, left to the BIOS model) is set with SetGate.
//
// A new count takes effect at once after a control word; a count written
// while mode 2 or 3 runs takes effect at the end of the current period. A
// control word sets OUT to the mode's initial level at once (high except in
// mode 0), so leaving mode 3 in its low half gives an IRQ 0 edge, as on a PC.
// BCD counting converts the count to and from BCD for loading and reading.
//
// Control words: SC bits 7-6 select the channel (11 = read-back), RW bits 5-4
// (00 = counter latch, 01 low byte, 10 high byte, 11 low then high), mode bits
// 3-1, BCD bit 0. Read-back (11 C S c2 c1 c0 0, C and S active low) latches
// count and/or status; the next read of a channel with a latched status gives
// the status first: bit 7 OUT, bit 6 null count, bits 5-4 RW, bits 3-1 mode,
// bit 0 BCD. A second latch before the first is read is ignored.
//
// Reset state, as a BIOS leaves it: channel 0 mode 3, count 65536, low then
// high, counting from time 0; channel 1 mode 2 count 18 low byte only;
// channel 2 mode 3 count 1331, gate low.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pit8254.h"
#include "sim/device.h"

namespace sim {

class Pit8254 : public Device {
public:
    static constexpr uint64_t kInputHz = kPitHz;

    struct PortWrite {
        uint16_t port;
        uint8_t value;
        uint64_t time;
    };

    explicit Pit8254(IrqLines& irq_lines);

    bool Claims(uint16_t port) const override;
    uint8_t Read(uint16_t port, uint64_t now) override;
    void Write(uint16_t port, uint8_t value, uint64_t now) override;
    void Advance(uint64_t now) override;
    // The time of the next rising edge of channel 0's OUT, kNever if none.
    uint64_t NextEventTime() const override;

    // Input clocks elapsed at time `ns`, and the first time at which `clock`
    // input clocks have elapsed.
    static uint64_t ClocksAt(uint64_t ns);
    static uint64_t TimeOfClock(uint64_t clock);

    // Channel state for the machine model and tests (channel 0-2).
    uint8_t Mode(int channel) const;
    // The initial count in use (1-65536; 10000 max in BCD).
    uint32_t Reload(int channel) const;
    uint32_t Channel0Period() const { return Reload(0); }
    // The counting element and OUT at `now` (no side effects; `now` must not
    // be earlier than the last call of Advance/Read/Write).
    uint16_t CurrentCount(int channel, uint64_t now) const;
    bool Out(int channel, uint64_t now) const;
    void SetGate(int channel, bool level, uint64_t now);

    // Rising edges of channel 0's OUT passed to IRQ 0 so far.
    uint64_t Irq0Edges() const { return irq0_edges_; }
    const std::vector<PortWrite>& WriteLog() const { return write_log_; }

private:
    struct Channel {
        uint8_t mode = 3;       // as written, 0-7
        uint8_t rw = 3;         // 1 low, 2 high, 3 low then high
        bool bcd = false;
        uint32_t reload = 65536;
        uint64_t start = 0;     // clock at which the count was loaded / triggered
        bool loaded = true;     // a count has been written since the control word
        bool running = true;    // false: waiting for a count or a gate trigger
        bool idle_out = true;   // OUT while not running
        uint16_t idle_count = 0;
        bool pending = false;   // count waiting for the end of the period
        uint32_t pending_reload = 0;
        uint64_t pending_at = 0;
        bool gate = true;
        bool null_count = false;
        uint64_t null_until = 0;  // null count clears at this clock
        // Writing the count.
        bool write_high_next = false;
        uint8_t low_written = 0;
        // Reading: one byte pointer for latched and live counts.
        bool read_high_next = false;
        bool count_latched = false;
        uint16_t latched_count = 0;
        bool status_latched = false;
        uint8_t latched_status = 0;
    };
    struct State {
        uint16_t count;
        bool out;
    };

    static State Evaluate(const Channel& ch, uint64_t clock);
    // The first clock after `clock` at which OUT rises; UINT64_MAX if never.
    static uint64_t NextRisingEdge(const Channel& ch, uint64_t clock);
    static void Settle(Channel& ch, uint64_t clock);
    uint8_t Status(int channel, uint64_t clock) const;
    void LoadCount(int channel, uint32_t raw, uint64_t clock);
    void WriteControl(uint8_t value, uint64_t clock);
    void DriveIrq(bool edge, bool level);

    IrqLines& irq_lines_;
    Channel ch_[3];
    uint64_t clock_ = 0;  // clock count at the last Advance
    bool irq_level_ = false;
    uint64_t irq0_edges_ = 0;
    std::vector<PortWrite> write_log_;
};

}  // namespace sim
