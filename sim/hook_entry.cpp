// The simulated PC's side of platform/hooks.h: an entry registered in the
// owner's memory block that carries out a Hook description step by step, as
// the DOS build's stubs do, and checks what the stubs cannot: that a stack
// region is entered only with interrupts disabled and never twice at once.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/hooks.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/sim_pc.h"

using sim::Machine;
using sim::SimPc;

namespace {

struct Entry {
    SimPc* pc;
    FarPtr address;
    std::string name;
    uint16_t owner;
};

std::map<const Hook*, Entry>& Entries() {
    static std::map<const Hook*, Entry> entries;
    return entries;
}

// Regions in use now, by owner block and region top.
std::set<std::pair<uint16_t, uint16_t>>& RegionsInUse() {
    static std::set<std::pair<uint16_t, uint16_t>> regions;
    return regions;
}

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Being on a region: from the switch to it until the switch back, also when
// a process end unwinds through the work.
class OnRegion {
public:
    OnRegion(const std::string& name, uint16_t owner, uint16_t top) : key_(owner, top) {
        if (Machine().InterruptFlag())
            sim::Fail(name + ": switch to the stack region at " + Hex4(top) + " with interrupts enabled");
        if (!RegionsInUse().insert(key_).second)
            sim::Fail(name + ": the stack region at " + Hex4(top) + " is already in use");
    }
    ~OnRegion() { RegionsInUse().erase(key_); }
    OnRegion(const OnRegion&) = delete;
    OnRegion& operator=(const OnRegion&) = delete;

private:
    std::pair<uint16_t, uint16_t> key_;
};

void RunEntry(Hook& hook, const std::string& name, uint16_t owner) {
    SimPc& pc = Machine();
    const sim::Registers atEntry = pc.Regs();

    if (hook.check != nullptr) {
        bool finished;
        {
            OnRegion region(name + " check", owner, hook.checkRegionTop);
            finished = hook.check(hook.context);
        }
        if (finished) {
            pc.Regs() = atEntry;
            // The Hook record stays readable: only its owner's block is gone.
            if (hook.steps & kHookCheckPassesOn) CallInterrupt(hook.previous);
            return;
        }
    }

    if (hook.steps & kHookCallPreviousFirst) {
        pc.Regs() = atEntry;
        CallInterrupt(hook.previous);
    }

    DisableInterrupts();
    if (*hook.busy == 0) {
        *hook.busy = 1;
        {
            OnRegion region(name, owner, hook.regionTop);
            hook.work(hook.context);
            DisableInterrupts();
        }
        *hook.busy = 0;
    }

    pc.Regs() = atEntry;
    // The previous handler's results stay in the registers for the caller.
    if (hook.steps & kHookRaise61After) pc.Interrupt(0x61);
}

}  // namespace

FarPtr HookEntryAddress(Hook& hook) {
    SimPc& pc = Machine();
    auto found = Entries().find(&hook);
    if (found != Entries().end()) {
        const Entry& e = found->second;
        if (e.pc == &pc && pc.IsRegistered(e.address) && pc.DescribeAddress(e.address).rfind(e.name + " of block ", 0) == 0)
            return e.address;
        Entries().erase(found);
    }
    static uint64_t serial = 0;
    uint16_t owner = pc.RunningProcess().psp;
    std::string name = "hook entry " + std::to_string(++serial);
    Hook* bound = &hook;
    FarPtr address = pc.RegisterHandler([bound, name, owner] { RunEntry(*bound, name, owner); }, owner, name);
    Entries()[&hook] = Entry{&pc, address, name, owner};
    return address;
}

FarPtr ResidentStackTop() {
    // A stack near the top of the program's data segment, as the DOS build
    // lays it out; only the offset is used.
    SimPc& pc = Machine();
    return FarPtr{static_cast<uint16_t>(pc.RunningProcess().psp + 0x10), 0xFFF0};
}
