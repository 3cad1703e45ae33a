// A fuzz input run as one start of the program in the simulated PC: drive C:
// lives in a host directory that is emptied before every input, holds the
// files the input gives, and the program's work runs inside a DOS process.
// One machine serves the whole run, reset before every input to the state
// it was built in.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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
#include "startup/program_start.h"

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

// Removes everything inside the open directory `fd`, then closes it. Read
// through getdents64 with a buffer on the stack: a directory stream's buffer
// from the heap costs more than the rest of a small input.
inline void EmptyDirectory(int fd) {
    alignas(8) char buffer[4096];
    bool removed = true;
    while (removed) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        ssize_t got;
        while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                const bool directory = entry->d_type == DT_DIR;
                if (directory) {
                    const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                    if (inner >= 0) EmptyDirectory(inner);
                }
                if (::unlinkat(fd, name, directory ? AT_REMOVEDIR : 0) == 0) removed = true;
            }
        }
    }
    ::close(fd);
}

inline void EmptyRoot() {
    const int fd = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) std::abort();
    EmptyDirectory(fd);
}

// The start-up state the operations under test need: the program's PSP and
// DTA, its paths, the console, and the shipped key names.
inline void PrepareProgram(Program& program, const KeyNameTable& keyNames) {
    TakeProgramContext(program);
    FindProgramFiles(program);
    std::strcpy(program.CommandDir, "C:\\");
    program.keyNames = keyNames;
}

// The machine of the run, built once over drive C:.
inline sim::SimPc& RunMachine() {
    static sim::SimPc pc(Root());
    return pc;
}

// The key names of the shipped file, as the program loads them.
inline const KeyNameTable& ShippedKeyNameTable() {
    static const KeyNameTable keyNames = [] {
        EmptyRoot();
        sim::SimPc& pc = RunMachine();
        pc.Reset();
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
    return keyNames;
}

// Runs `body` as a start of the program over a drive holding `files`; an
// end of the program (a run-time error, a refusal) is an ordinary way out.
inline void Run(const std::vector<std::pair<std::string, std::string>>& files, const std::string& tail,
                const std::function<void(Program&)>& body) {
    const KeyNameTable& keyNames = ShippedKeyNameTable();
    EmptyRoot();
    sim::SimPc& pc = RunMachine();
    pc.Reset();
    pc.SetTimeLimit(60 * sim::kSecond);
    for (const auto& file : files) pc.WriteFile(file.first, file.second);
    static Program program;
    program = Program{};
    pc.RunProcess("C:\\KOVRIN.EXE", tail, [&] {
        PrepareProgram(program, keyNames);
        body(program);
        ReleaseConsole(program.console);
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
