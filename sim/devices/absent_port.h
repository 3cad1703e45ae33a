// I/O addresses where no device answers. The bus itself should treat every
// port that no device claims this way (reads FFh, writes vanish); this class
// is for tests and for making "nothing here" explicit in a machine layout.
#pragma once
#include <cstdint>

#include "sim/device.h"

namespace sim {

constexpr uint8_t kFloatingBus = 0xFF;

class AbsentPort : public Device {
public:
    // Claims ports first..last inclusive.
    AbsentPort(uint16_t first, uint16_t last) : first_(first), last_(last) {}
    bool Claims(uint16_t port) const override { return port >= first_ && port <= last_; }
    uint8_t Read(uint16_t, uint64_t) override { return kFloatingBus; }
    void Write(uint16_t, uint8_t, uint64_t) override {}

private:
    uint16_t first_;
    uint16_t last_;
};

}  // namespace sim
