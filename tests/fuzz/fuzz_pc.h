// A fuzz input run as one start of the program in the simulated PC: drive C:
// lives in a host directory that is emptied before every input, holds the
// files the input gives, and the program's work runs inside a DOS process.
#pragma once
#include <stdlib.h>

#include <cstdlib>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/key_names.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "sim/sim_pc.h"
#include "startup/program.h"

namespace fuzz {

// The host directory of drive C:, one per process, removed at its end.
class RootDirectory {
public:
    RootDirectory() {
        std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/kovrin-fuzz-XXXXXX" : "/tmp/kovrin-fuzz-XXXXXX";
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back(0);
        const char* made = mkdtemp(text.data());
        if (made == nullptr) std::abort();
        path_ = made;
    }
    ~RootDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline const std::string& Root() {
    static const RootDirectory root;
    return root.path();
}

inline std::string ShippedKeyNames() {
    std::ifstream file(std::string(KOVRIN_SOURCE_DIR) + "/dist/KOVRIN.KEY", std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

inline void EmptyRoot() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Root(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// The start-up state the operations under test need: the program's PSP and
// DTA, its paths, the console, and the shipped key names.
inline void PrepareProgram(Program& program, const KeyNameTable& keyNames) {
    InitConsole(program.console);
    program.dos.ProgramPsp = GetPsp();
    program.dos.ProgramDta = FarPtr{program.dos.ProgramPsp, kPspCommandTail};
    std::strcpy(program.ExePath, "C:\\KOVRIN.EXE");
    std::strcpy(program.ExeDir, "C:\\");
    std::strcpy(program.CommandDir, "C:\\");
    GetArgument(program.dos.ProgramPsp, 1, program.firstArgument, sizeof program.firstArgument);
    program.keyNames = keyNames;
}

// Runs `body` as a start of the program over a drive holding `files`; an
// end of the program (a run-time error, a refusal) is an ordinary way out.
inline void Run(const std::vector<std::pair<std::string, std::string>>& files, const std::string& tail,
                const std::function<void(Program&)>& body) {
    static const KeyNameTable keyNames = [] {
        EmptyRoot();
        sim::SimPc pc(Root());
        pc.WriteFile("C:\\KOVRIN.KEY", ShippedKeyNames());
        auto program = std::make_unique<Program>();
        auto table = std::make_unique<KeyNameTable>();
        pc.RunProcess("C:\\KOVRIN.EXE", "", [&] {
            PrepareProgram(*program, *table);
            LoadKeyNames(*program);
            ReleaseConsole(program->console);
        });
        return program->keyNames;
    }();
    EmptyRoot();
    sim::SimPc pc(Root());
    pc.SetTimeLimit(60 * sim::kSecond);
    for (const auto& file : files) pc.WriteFile(file.first, file.second);
    auto program = std::make_unique<Program>();
    pc.RunProcess("C:\\KOVRIN.EXE", tail, [&] {
        PrepareProgram(*program, keyNames);
        body(*program);
        ReleaseConsole(program->console);
    });
}

inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// The parts of an input between the separator lines "====".
inline std::vector<std::string> Parts(const std::string& text, size_t most) {
    std::vector<std::string> parts;
    size_t begin = 0;
    while (parts.size() + 1 < most) {
        const size_t at = text.find("\n====\n", begin);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 6;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

}  // namespace fuzz
