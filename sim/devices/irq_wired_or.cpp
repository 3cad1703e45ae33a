/*
 * Each input remembers the levels its own device drives and reports every call to the owner, which
 * recombines that line over all inputs and tells the target only of changes.
 */
#include "sim/devices/irq_wired_or.h"

namespace sim {

class IrqWiredOr::Input : public IrqLines {
public:
    explicit Input(IrqWiredOr& owner) : owner_(owner) {}
    void SetIrq(int line, bool level) override {
        if (line < 0 || line > 15) return;
        const uint16_t bit = static_cast<uint16_t>(1u << line);
        levels_ = static_cast<uint16_t>(level ? (levels_ | bit) : (levels_ & ~bit));
        owner_.Update(line);
    }
    bool Level(int line) const { return (levels_ >> line) & 1u; }

private:
    IrqWiredOr& owner_;
    uint16_t levels_ = 0;
};

IrqWiredOr::IrqWiredOr(IrqLines& target) : target_(target) {}
IrqWiredOr::~IrqWiredOr() = default;

IrqLines& IrqWiredOr::AddInput() {
    inputs_.push_back(std::make_unique<Input>(*this));
    return *inputs_.back();
}

bool IrqWiredOr::Level(int line) const { return (combined_ >> line) & 1u; }

void IrqWiredOr::Update(int line) {
    bool level = false;
    for (const auto& input : inputs_) level = level || input->Level(line);
    const uint16_t bit = static_cast<uint16_t>(1u << line);
    if (level == Level(line)) return;
    // Stored before the call, so a target asking Level from within SetIrq gets the new value.
    combined_ = static_cast<uint16_t>(level ? (combined_ | bit) : (combined_ & ~bit));
    target_.SetIrq(line, level);
}

}  // namespace sim
