// Exceptions internal to the simulated PC. Product code never sees them: a
// failure ends the test that drove the machine into an impossible state, and
// the end of a process unwinds its main back to SimPc::RunProcess.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim {

// Something that would hang or crash a real PC (a dispatch into freed memory,
// an unknown handler address, a wait that can never end, an instruction the
// chosen processor lacks). GoogleTest reports it as a failure of the test.
class SimFailure : public std::runtime_error {
public:
    explicit SimFailure(const std::string& what) : std::runtime_error("simulated PC: " + what) {}
};

// Thrown by DosExit and DosKeepResident; caught only by RunProcess. Not a
// std::exception, so that no catch-all for standard exceptions takes it.
struct ProcessEnd {
    uint16_t psp;
    uint8_t exitCode;
    bool resident;
};

[[noreturn]] void Fail(const std::string& what);

}  // namespace sim
