// The keyboard side of the 8042 keyboard controller: port 60h data, port 64h
// status. IRQ 1 follows the output-buffer-full flag: a new scan code raises
// it, reading port 60h drops it. Port 60h keeps returning the last code after
// the read, as every chained keyboard handler reads it again. A code that
// arrives while the previous one is still unread replaces it and pulses the
// line, so the interrupt controller sees a new edge.
//
// Port 64h reads 14h (system flag, keyboard not inhibited) plus bit 0 output
// buffer full. Writes to 60h and 64h are logged and otherwise ignored.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/keyboard_controller.h"
#include "platform/pic8259.h"
#include "sim/device.h"

namespace sim {

class KeyboardController : public Device {
public:
    static constexpr int kIrq = kIrqKeyboard;

    explicit KeyboardController(IrqLines& irq_lines);

    bool Claims(uint16_t port) const override;
    uint8_t Read(uint16_t port, uint64_t now) override;
    void Write(uint16_t port, uint8_t value, uint64_t now) override;

    // A key event from the keyboard: latches the code and raises IRQ 1.
    void PressScanCode(uint8_t code, uint64_t now);
    // Latches a code without an interrupt (port 60h then reads it).
    void SetScanCode(uint8_t code) { data_ = code; }

    uint8_t LastScanCode() const { return data_; }
    bool OutputFull() const { return output_full_; }
    const std::vector<std::pair<uint16_t, uint8_t>>& WriteLog() const { return write_log_; }

private:
    IrqLines& irq_lines_;
    uint8_t data_ = 0;
    bool output_full_ = false;
    std::vector<std::pair<uint16_t, uint8_t>> write_log_;
};

}  // namespace sim
