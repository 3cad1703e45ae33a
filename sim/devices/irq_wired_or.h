// Several devices driving one set of IRQ lines, as on the ISA bus where two
// serial ports may share a line: the line is high while any input drives it high.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/device.h"

namespace sim {

class IrqWiredOr {
public:
    explicit IrqWiredOr(IrqLines& target);
    ~IrqWiredOr();
    IrqWiredOr(const IrqWiredOr&) = delete;
    IrqWiredOr& operator=(const IrqWiredOr&) = delete;

    // A new input; hand it to one device as that device's IrqLines. The
    // reference stays valid for the lifetime of this object.
    IrqLines& AddInput();

    // The combined level of `line` as last passed to the target.
    bool Level(int line) const;

private:
    class Input;
    void Update(int line);

    IrqLines& target_;
    std::vector<std::unique_ptr<Input>> inputs_;
    uint16_t combined_ = 0;
};

}  // namespace sim
