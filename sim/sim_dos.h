// The simulated PC's DOS: drives mapped to host directories, the file
// tables, the search state of find first/next, and the bracket of every DOS
// call (InDOS, injected faults, costs). Internal to sim/; tests reach it
// through SimPc.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "sim/sim_pc.h"

namespace sim {

// The short-name form DOS keeps: name up to 8 characters, extension up to 3,
// upper case; false for a name DOS would refuse.
bool ToShortName(const std::string& name, bool wildcards, std::string& shortName);

class SimDos {
public:
    explicit SimDos(SimPc& machine) : pc(machine) {}
    ~SimDos();

    // A file or directory service: InDOS set around `work`, the faults a test
    // injected, interrupts part-way through when the test asks, its cost.
    template <class Work>
    uint16_t Service(uint8_t function, Work work) {
        return pc.DosService(function, work);
    }
    uint16_t FreeBlock(uint16_t segment) { return pc.FreeBlock(segment); }
    // Ends the running program (DOS 4Ch or 31h): does not return.
    [[noreturn]] void EndProcess(uint8_t exitCode, bool resident, uint16_t paragraphs) {
        pc.EndProcess(exitCode, resident, paragraphs);
    }

    struct Path {
        DosResult error = 0;
        char drive = 'C';
        std::vector<std::string> parts;  // short names from the root
    };
    struct Entry {
        std::string name;  // short name as DOS shows it
        std::string hostPath;
        bool directory = false;
        uint8_t attributes = 0;
        uint32_t size = 0;
    };
    struct OpenFile {
        bool used = false;
        int fd = -1;
        uint32_t position = 0;
        OpenMode mode = OpenMode::Read;
        std::string hostPath;
        int references = 0;
        bool device = false;
    };

    SimPc& pc;
    std::map<char, std::string> drives;      // letter -> host directory
    std::map<char, std::string> currentDir;  // without leading backslash
    char currentDrive = 'C';
    std::map<std::string, uint8_t> attributes;  // host path -> R/H/S bits
    std::vector<OpenFile> files = std::vector<OpenFile>(40);
    std::vector<std::string> searchDirs;  // host directories of searches
    int64_t diskFree = -1;
    uint16_t diskFullError = 0;

    void InitPsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t paragraphs);
    void CloseProcessFiles(uint16_t psp);

    Path Resolve(const std::string& path, bool wildcardsInLast) const;
    // The host directory of the first `count` parts, or error 3.
    DosResult HostDirectory(const Path& path, size_t count, std::string& host) const;
    // An entry of a host directory by short name.
    bool Find(const std::string& hostDir, const std::string& shortName, Entry& entry) const;
    std::vector<Entry> List(const std::string& hostDir, bool root) const;
    Entry HostEntry(const std::string& shortName, const std::string& hostPath, const struct stat& status) const;
    // The existing entry a path names (error 2 or 3 when missing).
    DosResult Lookup(const Path& path, Entry& entry, std::string& parentHost) const;

    OpenFile* HandleFile(FileHandle handle, uint8_t** jftSlot = nullptr);
    DosResult NewHandle(const std::string& hostPath, int fd, OpenMode mode, FileHandle& handle);

    DosResult Open(const char* path, OpenMode mode, FileHandle& handle);
    DosResult Create(const char* path, FileHandle& handle);
    DosResult Read(FileHandle handle, void* buffer, uint16_t count, uint16_t& done);
    DosResult Write(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done);
    DosResult SeekEnd(FileHandle handle, uint32_t& length);
    DosResult SeekStart(FileHandle handle, uint32_t position);
    DosResult Close(FileHandle handle);
    DosResult Delete(const char* path);
    DosResult Rename(const char* from, const char* to);
    DosResult FindFirst(const char* pattern, uint8_t attributes);
    DosResult FindNext();
    DosResult SearchFrom(uint32_t searchId, uint16_t index, const std::string& fcbPattern, uint8_t mask);
    DosResult CurrentDirectory(uint8_t drive, char* path);
    DosResult ChangeDirectory(const char* path);
    DosResult MakeDirectory(const char* path);
};

}  // namespace sim
