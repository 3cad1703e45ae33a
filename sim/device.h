// The interface between the simulated PC's bus and its device models.
#pragma once
#include <cstdint>
#include <limits>

namespace sim {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Interrupt request lines 0-15 as the devices drive them.
class IrqLines {
public:
    virtual ~IrqLines() = default;
    virtual void SetIrq(int line, bool level) = 0;
};

// A device on the I/O bus. Times are the virtual clock in nanoseconds.
class Device {
public:
    virtual ~Device() = default;
    virtual bool Claims(uint16_t port) const = 0;
    virtual uint8_t Read(uint16_t port, uint64_t now) = 0;
    virtual void Write(uint16_t port, uint8_t value, uint64_t now) = 0;
    // Brings the device's own timing up to `now`, driving its IRQ line.
    virtual void Advance(uint64_t now) { (void)now; }
    // The next time at which the device changes something by itself.
    virtual uint64_t NextEventTime() const { return kNever; }
};

}  // namespace sim
