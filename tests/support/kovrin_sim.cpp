/*
 * Gives the start-up tests a fresh simulated PC on a temporary directory, and helpers to fill and
 * inspect it. The constructor writes the key names and settings before any start, so a test that
 * wants other settings overwrites the file before calling Start. Each Start runs RunProgram on a
 * new Program inside a simulated process. Vector tables are compared as plain byte copies taken
 * before and after.
 */
#include "tests/support/kovrin_sim.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace test {

std::string Ini(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<uint8_t> VectorTable(sim::SimPc& pc) {
    std::vector<uint8_t> table(1024);
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = pc.Peek8(i);
    return table;
}

void ExpectSameVectors(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    for (uint32_t number = 0; number < 256; ++number)
        for (uint32_t byte = 0; byte < 4; ++byte)
            ASSERT_EQ(after[number * 4 + byte], before[number * 4 + byte]) << "vector " << std::hex << number;
}

std::vector<std::string> RowsAfterBanner(sim::SimPc& pc) {
    std::vector<std::string> rows;
    // The banner takes rows 0 to 3.
    for (int row = 4; row < pc.CursorRow(); ++row) rows.push_back(pc.ScreenRow(row));
    return rows;
}

std::string ShippedKeyNames() {
    // Binary mode keeps the file's line ends as they are on disk.
    std::ifstream file(std::string(KOVRIN_SOURCE_DIR) + "/dist/KOVRIN.KEY", std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::string DefaultSettings() {
    return "COMNumber=1\r\nCOMADDR=$03F8\r\nCOMIRQ=4\r\nCOMInputSignal=DSR\r\n"
           "StartLearningKey=Ctrl+Grey+\r\nStopLearningKey=Ctrl+Grey-\r\n"
           "TimingSource=Auto\r\nEnableActionSound=1\r\nServiceMode=0\r\n";
}

KovrinSim::KovrinSim(sim::Processor processor) {
    char pattern[] = "/tmp/kovrin-sim-XXXXXX";
    root_ = mkdtemp(pattern);
    pc_ = std::make_unique<sim::SimPc>(root_, processor);
    pc_->WriteFile("C:\\KOVRIN.KEY", ShippedKeyNames());
    pc_->WriteFile("C:\\KOVRIN.INI", DefaultSettings());
}

KovrinSim::~KovrinSim() {
    // The PC goes before the directory it works on is deleted. The error code overload keeps a
    // failed delete from throwing out of the destructor.
    pc_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

int KovrinSim::Start(const std::string& arguments) {
    // Held by pointer, so earlier Programs keep their addresses when the vector grows.
    programs_.push_back(std::make_unique<Program>());
    Program* program = programs_.back().get();
    // The command tail includes the blank typed after the program name: "-r" is passed as " -r".
    return pc_->RunProcess("C:\\KOVRIN.EXE", arguments.empty() ? "" : " " + arguments,
                           [program] { RunProgram(*program); });
}

}  // namespace test
