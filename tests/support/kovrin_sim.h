// Runs KOVRIN in the simulated PC: a temporary drive C: holding the program's
// files, one SimPc, and starts of the program with a command tail.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pc.h"
#include "startup/program.h"

namespace test {

// The shipped key-name file.
std::string ShippedKeyNames();
// The settings file a first start writes with the shipped key names.
std::string DefaultSettings();
// A settings file of these lines, each ended by CR LF.
std::string Ini(const std::vector<std::string>& lines);
// The screen rows between the banner and the cursor's row.
std::vector<std::string> RowsAfterBanner(sim::SimPc& pc);
// The interrupt vector table's 1024 bytes.
std::vector<uint8_t> VectorTable(sim::SimPc& pc);
// Fails the test at the first vector that differs, naming it.
void ExpectSameVectors(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);

class KovrinSim {
public:
    // A machine whose C:\ holds the shipped key names and default settings.
    explicit KovrinSim(sim::Processor processor = sim::Processor::Pentium);
    ~KovrinSim();

    sim::SimPc& pc() { return *pc_; }
    // Starts C:\KOVRIN.EXE with the given arguments (as typed after the name);
    // returns the exit code. The Program of the start is kept (a resident copy
    // stays alive this way).
    int Start(const std::string& arguments);
    Program& LastProgram() { return *programs_.back(); }
    // The screen rows from the top, each "text" with trailing blanks removed.
    std::string Screen() const { return pc_->ScreenText(); }

private:
    std::string root_;
    std::unique_ptr<sim::SimPc> pc_;
    std::vector<std::unique_ptr<Program>> programs_;
};

}  // namespace test
