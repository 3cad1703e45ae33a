// An 8250/16450-family serial port as the PC sees it through eight I/O ports.
//
// No serial traffic is modelled beyond what a driver needs to initialise and
// drain the chip: the transmitter is always empty (LSR reads 60h), the
// receiver holds only bytes injected with InjectReceivedByte. The modem-status
// side is complete: input pins, delta bits, the modem-status interrupt cause,
// loopback, and the OUT2 gate between the chip's interrupt and the IRQ line.
//
// Registers by offset from the base:
//   0  RBR (read) / THR (write); DLL while LCR bit 7 (DLAB) is set
//   1  IER; DLM while DLAB is set
//   2  IIR (read) / FCR (write; accepted and ignored, there is no FIFO)
//   3  LCR   4  MCR   5  LSR   6  MSR   7  scratch
//
// IIR: bit 0 is 0 while an enabled cause is pending; bits 1-2 name the
// highest-priority one: 06h line status > 04h received data > 02h THR empty
// > 00h modem status. 01h when nothing is pending.
//
// IRQ line level = MCR OUT2 (bit 3) && !loopback (MCR bit 4) && a cause is
// pending. The level is driven only when it changes.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/uart8250.h"
#include "sim/device.h"

namespace sim {

class Uart8250 : public Device {
public:
    // Registers and bits by the names of platform/uart8250.h.

    // One register write as the program issued it: offset from the base
    // (0-7; DLL/DLM writes appear as offsets 0/1 with Dlab set) and value.
    struct RegisterWrite {
        uint16_t offset;
        uint8_t value;
        bool dlab;
        uint64_t time;
    };

    // Reset state: IER 0, LCR 03h (8N1), MCR 0, divisor 0Ch (9600 baud),
    // all input pins inactive.
    Uart8250(uint16_t base, int irq, IrqLines& irq_lines);

    bool Claims(uint16_t port) const override;
    uint8_t Read(uint16_t port, uint64_t now) override;
    void Write(uint16_t port, uint8_t value, uint64_t now) override;

    // The external modem-status input pins (true = active). A change sets the
    // matching MSR delta bit, unless loopback is on, in which case the pins
    // are remembered and take effect when loopback is switched off. RI sets
    // TERI only on its trailing edge (active -> inactive), as on the chip.
    void SetModemInputs(bool cts, bool dsr, bool dcd, uint64_t now);
    void SetCts(bool level, uint64_t now);
    void SetDsr(bool level, uint64_t now);
    void SetDcd(bool level, uint64_t now);
    void SetRi(bool level, uint64_t now);

    // A byte arrives on the receiver (sets LSR data ready; a second byte
    // before RBR is read sets the overrun error).
    void InjectReceivedByte(uint8_t value, uint64_t now);

    uint16_t Base() const { return base_; }
    int Irq() const { return irq_; }
    uint8_t Ier() const { return ier_; }
    uint8_t Lcr() const { return lcr_; }
    uint8_t Mcr() const { return mcr_; }
    uint16_t Divisor() const { return divisor_; }
    bool Loopback() const { return (mcr_ & kMcrLoop) != 0; }
    // The MSR as a read would return it, without clearing the delta bits.
    uint8_t PeekMsr() const { return msr_; }
    // The IIR as a read would return it, without the side effects of a read.
    uint8_t PeekIir() const;
    // The level this UART drives on its IRQ line.
    bool IrqLevel() const { return irq_level_; }

    const std::vector<RegisterWrite>& WriteLog() const { return write_log_; }
    void ClearWriteLog() { write_log_.clear(); }

private:
    uint8_t ModemLinesNow() const;  // upper four MSR bits from pins or loopback
    void UpdateModemStatus();       // recomputes MSR bits 4-7, sets deltas
    void UpdateIrq();

    uint16_t base_;
    int irq_;
    IrqLines& irq_lines_;

    uint8_t ier_ = 0;
    uint8_t lcr_ = 0x03;
    uint8_t mcr_ = 0;
    uint8_t lsr_ = 0x60;
    uint8_t msr_ = 0;
    uint8_t scr_ = 0;
    uint8_t rbr_ = 0;
    uint16_t divisor_ = 0x0C;
    bool thre_pending_ = false;

    bool pin_cts_ = false, pin_dsr_ = false, pin_dcd_ = false, pin_ri_ = false;
    bool irq_level_ = false;
    std::vector<RegisterWrite> write_log_;
};

}  // namespace sim
