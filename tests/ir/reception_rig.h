// A program's reception half running in the simulated PC: settings, the time
// source and its limits, the real-time clock and the serial port installed,
// as start-up does it, inside a DOS process.
#pragma once
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ir/capture.h"
#include "ir/serial_port.h"
#include "ir/time_sources.h"
#include "platform/hooks.h"
#include "platform/ports.h"
#include "resident/scheduler.h"
#include "sim/devices/pic8259.h"
#include "sim/devices/pit8254.h"
#include "sim/devices/rtc146818.h"
#include "sim/devices/uart8250.h"
#include "sim/sim_pc.h"
#include "startup/installation.h"
#include "startup/processor_check.h"
#include "startup/program.h"

namespace test {

using namespace std::chrono_literals;

struct PortChoice {
    int16_t COMNumber;
    uint16_t COMADDR;
    int16_t COMIRQ;
};

class ReceptionRig {
public:
    explicit ReceptionRig(sim::Processor processor = sim::Processor::Pentium)
        : pc_("", processor), program_(std::make_unique<Program>()) {}

    sim::SimPc& pc() { return pc_; }
    Program& program() { return *program_; }

    // Runs `body` as the running program.
    void Run(const std::function<void()>& body) { pc_.RunProcess("C:\\KOVRIN.EXE", "", body); }

    // Start-up's share of reception, for a timing setting and a pin.
    void Install(uint8_t timingSource, uint8_t pin = kPinDsr, PortChoice port = {1, 0x3F8, 4}) {
        Program& p = program();
        p.config.COMNumber = port.COMNumber;
        p.config.COMADDR = port.COMADDR;
        p.config.COMIRQ = port.COMIRQ;
        p.config.COMInputSignal = pin;
        p.config.TimingSource = timingSource;
        p.ProcessorClass = FindProcessorClass();
        TakeDosAddresses(p.dos);
        PrepareTiming(p);
        InstallPitTiming(p);
        p.HandlerStackTop = ResidentStackTop();
        DisableInterrupts();
        InstallReception(p);
        EnableInterrupts();
    }

    void Remove() {
        DisableInterrupts();
        RemoveReception(program());
        EnableInterrupts();
    }

    // Edges of `pin` from `start`: the first to the active level, then one
    // after each duration. Returns every edge's time.
    std::vector<uint64_t> Play(sim::Uart8250& uart, sim::ModemPin pin, uint64_t start,
                               const std::vector<std::chrono::nanoseconds>& durations) {
        pc_.PlayPinDurations(uart, pin, start, durations, true);
        std::vector<uint64_t> edges{start};
        for (auto d : durations) edges.push_back(edges.back() + static_cast<uint64_t>(d.count()));
        return edges;
    }

private:
    sim::SimPc pc_;
    std::unique_ptr<Program> program_;
};

// An NEC frame: 9 ms mark, 4.5 ms space, 32 bits (562.5 us mark, then 562.5
// or 1687.5 us space), stop mark: 68 changes.
inline std::vector<std::chrono::nanoseconds> NecFrame(uint32_t data) {
    std::vector<std::chrono::nanoseconds> d{9000us, 4500us};
    for (int bit = 0; bit < 32; ++bit) {
        d.push_back(562500ns);
        d.push_back(((data >> bit) & 1) != 0 ? 1687500ns : 562500ns);
    }
    d.push_back(562500ns);
    return d;
}

// The code that NecFrame(data) gives: its bits in the order they are sent,
// the first in the top bit of the first digit.
inline std::string NecCode(uint32_t data) {
    uint32_t sent = 0;
    for (int bit = 0; bit < 32; ++bit) sent |= ((data >> bit) & 1u) << (31 - bit);
    char text[9];
    snprintf(text, sizeof text, "%08X", sent);
    return text;
}

inline sim::ModemPin PinOf(uint8_t signal) {
    return signal == kPinCts ? sim::ModemPin::Cts : signal == kPinDsr ? sim::ModemPin::Dsr : sim::ModemPin::Dcd;
}

}  // namespace test
