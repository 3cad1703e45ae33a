/*
 * Holds one scan code and a full flag: a key press sets the flag, a data read clears it, and the
 * interrupt line follows.
 */
#include "sim/devices/keyboard_controller.h"

namespace sim {

KeyboardController::KeyboardController(IrqLines& irq_lines) : irq_lines_(irq_lines) {}

bool KeyboardController::Claims(uint16_t port) const { return port == kKeyboardData || port == 0x64; }

uint8_t KeyboardController::Read(uint16_t port, uint64_t) {
    if (port == 0x64) return static_cast<uint8_t>(0x14 | (output_full_ ? 0x01 : 0x00));
    if (output_full_) {
        output_full_ = false;
        irq_lines_.SetIrq(kIrq, false);
    }
    return data_;
}

void KeyboardController::Write(uint16_t port, uint8_t value, uint64_t) {
    write_log_.emplace_back(port, value);
}

void KeyboardController::PressScanCode(uint8_t code, uint64_t) {
    data_ = code;
    if (output_full_) irq_lines_.SetIrq(kIrq, false);
    output_full_ = true;
    // Raised last, so a target reading the port from within SetIrq already finds the new code.
    irq_lines_.SetIrq(kIrq, true);
}

}  // namespace sim
