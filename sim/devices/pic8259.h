// The PC/AT pair of 8259A interrupt controllers: master at 20h/21h, slave at
// A0h/A1h, the slave's INT output on the master's request line 2.
//
// The pair is also the IrqLines that the other devices drive: SetIrq(0-7)
// reaches the master, SetIrq(8-15) the slave. Requests are edge-triggered: a
// rising edge sets the IRR bit, which stays set until the request is
// acknowledged (a line held high raises one request; it must fall and rise
// again for the next). A line that falls before its request is acknowledged
// takes the request back; if that request had raised INT, the acknowledge
// gives the chip's IR7 vector (0Fh, or 77h from the slave with level 2 in
// service on the master) and sets nothing in service on that chip, as a
// real 8259A does. Level-triggered mode (ICW1 bit 3) is stored but not
// modelled.
//
// Priority is fixed, 0 highest; on the master the slave's lines all sit at
// level 2. Rotation commands (OCW2 with R set) act as their EOI part only;
// set-priority and special mask mode are ignored.
//
// Reset state, as a BIOS leaves the controllers: master vector base 08h,
// slave 70h, both initialised for 8086 mode with normal EOI; master mask B8h
// (lines 0 timer, 1 keyboard, 2 cascade and 6 floppy open), slave mask FFh.
// Command-port reads give the IRR until OCW3 selects the ISR.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pic8259.h"
#include "sim/device.h"

namespace sim {

class Pic8259Pair : public Device, public IrqLines {
public:
    struct PortWrite {
        uint16_t port;
        uint8_t value;
        uint64_t time;
    };
    // An OCW2 end-of-interrupt command as written, with the level whose
    // in-service bit it cleared (-1 when none was set).
    struct Eoi {
        bool slave;
        uint8_t command;
        int cleared_level;
    };

    explicit Pic8259Pair(uint8_t master_mask = 0xB8, uint8_t slave_mask = 0xFF);

    // IrqLines.
    void SetIrq(int line, bool level) override;

    // Device: ports 20h, 21h, A0h, A1h.
    bool Claims(uint16_t port) const override;
    uint8_t Read(uint16_t port, uint64_t now) override;
    void Write(uint16_t port, uint8_t value, uint64_t now) override;

    // INTR to the processor: the master has an unmasked request of higher
    // priority than its highest in-service level (the slave's output counts
    // as the master's request 2).
    bool InterruptPending() const;
    // INTA: returns the vector and moves the request into service, on the
    // master and, for line 2, on the slave. With nothing pending it returns
    // the spurious vector (master base + 7) and sets no in-service bit.
    uint8_t Acknowledge();
    // The line (0-15) that Acknowledge would serve now, or -1.
    int PendingLine() const;

    uint8_t MasterMask() const { return master_.imr; }
    uint8_t SlaveMask() const { return slave_.imr; }
    uint8_t MasterIsr() const { return master_.isr; }
    uint8_t SlaveIsr() const { return slave_.isr; }
    // The master's IRR includes bit 2 while the slave requests an interrupt.
    uint8_t MasterIrr() const;
    uint8_t SlaveIrr() const { return slave_.irr; }
    uint8_t MasterVectorBase() const { return master_.vector_base; }
    uint8_t SlaveVectorBase() const { return slave_.vector_base; }
    bool LineLevel(int line) const;

    const std::vector<PortWrite>& WriteLog() const { return write_log_; }
    const std::vector<Eoi>& EoiLog() const { return eoi_log_; }
    void ClearLogs() { write_log_.clear(); eoi_log_.clear(); }

private:
    struct Chip {
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t imr = 0;
        uint8_t lines = 0;  // present input levels, for edge detection
        uint8_t vector_base = 0;
        uint8_t icw3 = 0;
        bool spurious = false;  // INT raised for a request whose line fell before the acknowledge
        bool read_isr = false;
        bool auto_eoi = false;
        bool level_triggered = false;
        bool need_icw4 = false;
        bool single = false;
        int init_step = 0;  // 0: operating; 2, 3, 4: the ICW expected next
    };

    // Highest-priority level with an unmasked request above every in-service
    // level, given the chip's effective IRR; -1 if none.
    static int BestRequest(const Chip& chip, uint8_t irr);
    bool SlaveRequests() const;
    void WriteCommand(Chip& chip, bool slave, uint8_t value);
    void WriteData(Chip& chip, uint8_t value);

    Chip master_;
    Chip slave_;
    std::vector<PortWrite> write_log_;
    std::vector<Eoi> eoi_log_;
};

}  // namespace sim
