// The sim's DOS and the platform's DOS operations on top of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "sim/sim_bios.h"
#include "sim/sim_dos.h"
#include "sim/layout.h"

namespace fs = std::filesystem;

namespace sim {

namespace {
constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08, kDirectory = 0x10,
                  kArchive = 0x20;
// Each process has 20 handles: one byte per handle at PSP offset 0x18, holding an index into the
// shared `files` table, or 0xFF when the handle is free.
constexpr int kJftSize = 20;
constexpr int kFirstFileSlot = 3;  // 0-2: the devices AUX, CON, PRN
constexpr DosResult kTooManyOpenFiles = 4;
constexpr DosResult kInvalidHandle = 6;
constexpr DosResult kInvalidDrive = 15;
constexpr DosResult kNotSameDevice = 17;

// Changes ASCII letters only, whatever the locale, so bytes above 0x7F in a name pass through
// unaltered and compare byte for byte.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string text) {
    for (char& c : text) c = Upper(c);
    return text;
}

// The 11-character name/extension form a search compares.
std::string FcbName(const std::string& shortName) {
    // Padding both fields with blanks gives every name 11 comparable positions: "A.TXT" becomes
    // "A", seven blanks, "TXT". The dot is implied by position and is not stored.
    std::string out(11, ' ');
    // The dot names cannot go through the split below, which would take their first dot as the
    // start of an extension and leave an empty name.
    if (shortName == "." || shortName == "..") {
        for (size_t i = 0; i < shortName.size(); ++i) out[i] = '.';
        return out;
    }
    size_t dot = shortName.find('.');
    std::string name = shortName.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : shortName.substr(dot + 1);
    auto fill = [&](const std::string& from, size_t at, size_t width) {
        for (size_t i = 0; i < width && i < from.size(); ++i) {
            if (from[i] == '*') {
                for (size_t j = i; j < width; ++j) out[at + j] = '?';
                return;
            }
            out[at + i] = from[i];
        }
    };
    fill(name, 0, 8);
    fill(ext, 8, 3);
    return out;
}

// A question mark also matches a padding blank, so "*.*" (eleven question marks) accepts a name
// without an extension, while "*" leaves the extension blank and accepts nothing but such names.
// Both arguments must be 11-character FcbName results.
bool FcbMatches(const std::string& pattern, const std::string& name) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Accepts both separators and drops empty parts, so leading, trailing and doubled separators
// vanish: "\A\\B/" gives A and B. Whether the path was absolute must therefore be tested on the
// text before splitting.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Gives the form kept in `currentDir`: no drive and no leading backslash, and an empty string for
// the root.
std::string JoinDos(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "\\" : "") + parts[i];
    return text;
}
}  // namespace

// Normalizes one path component to upper-case 8.3, or returns false and leaves `shortName` alone.
// "longfilename.text" becomes "LONGFILE.TEX", and "name." becomes "NAME". A second dot or an empty
// base name is refused, except for the two dot names.
bool ToShortName(const std::string& input, bool wildcards, std::string& shortName) {
    if (input == "." || input == "..") {
        shortName = input;
        return true;
    }
    size_t dot = input.find('.');
    std::string name = input.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : input.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string::npos) return false;
    static const char kBad[] = "\"+,/:;<=>[\\]| ";
    for (char c : name + ext) {
        // The control-character test must come first: strchr also finds the terminating zero of
        // kBad, and the cast keeps bytes above 0x7F from counting as negative and so as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(kBad, c) != nullptr) return false;
        if (!wildcards && (c == '*' || c == '?')) return false;
    }
    // DOS cuts long parts to fit.
    name = UpperText(name.substr(0, 8));
    ext = UpperText(ext.substr(0, 3));
    shortName = ext.empty() ? name : name + "." + ext;
    return true;
}

// Host descriptors are owned by the table entries, not by handles, so closing each used entry once
// releases them however many handles refer to it. Entries with a negative descriptor have nothing
// to close.
SimDos::~SimDos() {
    for (OpenFile& f : files)
        if (f.used && f.fd >= 0) ::close(f.fd);
}

// ---------------------------------------------------------------- PSP and handles

void SimDos::InitPsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t paragraphs) {
    // A segment counts 16-byte paragraphs, so shifting by 4 gives the linear address that the
    // pokes below are relative to.
    uint32_t base = static_cast<uint32_t>(psp) << 4;
    // CD 20 is the instruction int 20h: a program that jumps to offset 0 of its PSP terminates.
    pc.Poke8(base + 0x00, 0xCD);
    pc.Poke8(base + 0x01, 0x20);
    // The first segment past the program's memory: a PSP at 0x1000 with 0x200 paragraphs stores
    // 0x1200.
    pc.Poke16(base + 0x02, static_cast<uint16_t>(psp + paragraphs));
    pc.Poke16(base + 0x16, parent);
    static const uint8_t kStandard[5] = {1, 1, 1, 0, 2};  // CON CON CON AUX PRN
    // The five standard handles get the device entries and the other fifteen are free, so the
    // first file a new process opens gets handle 5.
    for (int i = 0; i < kJftSize; ++i) pc.Poke8(base + 0x18 + i, i < 5 ? kStandard[i] : 0xFF);
    pc.Poke16(base + 0x2C, environment);
    // The handle table's size and a far pointer to it, offset 0x18 in this same PSP, for code that
    // finds the table through these fields instead of the fixed offset.
    pc.Poke16(base + 0x32, kJftSize);
    pc.Poke16(base + 0x34, 0x18);
    pc.Poke16(base + 0x36, psp);
    // CD 21 CB is int 21h followed by a far return, the DOS entry that a program can reach with a
    // far call.
    pc.Poke8(base + 0x50, 0xCD);
    pc.Poke8(base + 0x51, 0x21);
    pc.Poke8(base + 0x52, 0xCB);
    // An empty command tail: a length of 0 followed by the carriage return that ends it.
    pc.Poke8(base + 0x80, 0);
    pc.Poke8(base + 0x81, 0x0D);
    // Entries 0 to 2 are shared by all processes and are simply set again for each PSP. Closing a
    // handle to one leaves the entry in place, since the closing code skips the reference count
    // for devices.
    for (int i = 0; i < 3; ++i) {
        files[i].used = true;
        files[i].device = true;
        files[i].references = 1 << 20;
        files[i].mode = OpenMode::ReadWrite;
    }
}

// Takes the PSP as an argument and reads its table directly instead of going through HandleFile,
// so the process being closed need not be the current one.
void SimDos::CloseProcessFiles(uint16_t psp) {
    uint32_t jft = (static_cast<uint32_t>(psp) << 4) + 0x18;
    for (int i = 0; i < kJftSize; ++i) {
        uint8_t index = pc.Peek8(jft + i);
        if (index == 0xFF) continue;
        // The handle is freed before the entry is examined, so a byte with a stale or device index
        // is cleared as well.
        pc.Poke8(jft + i, 0xFF);
        if (index >= files.size() || !files[index].used || files[index].device) continue;
        // An entry can be held by several handles; the host file is closed with the last of them,
        // and the entry is then blank and free for NewHandle.
        if (--files[index].references == 0) {
            ::close(files[index].fd);
            files[index] = OpenFile{};
        }
    }
}

// Handles belong to the PSP that is current, as on DOS: a handle opened
// under one PSP means nothing (or another file) under the next.
SimDos::OpenFile* SimDos::HandleFile(FileHandle handle, uint8_t** jftSlot) {
    uint16_t psp = pc.CurrentPsp();
    // Catches a resident program that makes a file call while the current PSP belongs to a program
    // that has ended or whose memory is gone, which would otherwise read a handle table out of
    // unrelated memory.
    if (pc.ProcessByPsp(psp) == nullptr || !pc.BlockLive(psp))
        Fail("a DOS file service ran with PSP " + std::to_string(psp) + " current, which is no process");
    if (handle >= kJftSize) return nullptr;
    uint8_t* slot = &pc.memory_[(static_cast<uint32_t>(psp) << 4) + 0x18 + handle];
    if (jftSlot != nullptr) *jftSlot = slot;
    if (*slot == 0xFF || *slot >= files.size() || !files[*slot].used) return nullptr;
    return &files[*slot];
}

// Takes ownership of `fd`: it goes into a table entry or is closed here on failure, so callers
// must not close it themselves.
DosResult SimDos::NewHandle(const std::string& hostPath, int fd, OpenMode mode, FileHandle& handle) {
    uint16_t psp = pc.CurrentPsp();
    HandleFile(0);  // checks the PSP
    uint32_t jft = (static_cast<uint32_t>(psp) << 4) + 0x18;
    int slot = -1;
    // The lowest free handle is used, as on DOS. A program that closes handle 1 and then opens a
    // file gets handle 1 again.
    for (int i = 0; i < kJftSize && slot < 0; ++i)
        if (pc.Peek8(jft + i) == 0xFF) slot = i;
    size_t index = 0;
    // Zero can stand for "none found" because the search starts past the device entries.
    for (size_t i = kFirstFileSlot; i < files.size() && index == 0; ++i)
        if (!files[i].used) index = i;
    // Two separate limits give the same error: the process's 20 handles and the machine-wide file
    // table.
    if (slot < 0 || index == 0) {
        ::close(fd);
        return kTooManyOpenFiles;
    }
    files[index] = OpenFile{true, fd, 0, mode, hostPath, 1, false};
    pc.Poke8(jft + slot, static_cast<uint8_t>(index));
    handle = static_cast<FileHandle>(slot);
    return kDosOk;
}

// ---------------------------------------------------------------- paths

SimDos::Path SimDos::Resolve(const std::string& text, bool wildcardsInLast) const {
    Path path;
    std::string rest = text;
    path.drive = currentDrive;
    if (rest.size() >= 2 && rest[1] == ':') {
        path.drive = Upper(rest[0]);
        rest = rest.substr(2);
    }
    // This check must pass before later code uses `drives.at`, which throws for a letter that is
    // not mounted.
    if (drives.count(path.drive) == 0) {
        path.error = kDosPathNotFound;
        return path;
    }
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    // Each drive has its own current directory, so "D:FILE" starts from D's even while C is the
    // current drive.
    if (!absolute) path.parts = SplitPath(currentDir.count(path.drive) ? currentDir.at(path.drive) : "");
    std::vector<std::string> given = SplitPath(rest);
    for (size_t i = 0; i < given.size(); ++i) {
        std::string shortName;
        // Wildcards are accepted in the last component alone, and then only for a search; anywhere
        // else they make the path invalid.
        if (!ToShortName(given[i], wildcardsInLast && i + 1 == given.size(), shortName)) {
            path.error = kDosPathNotFound;
            return path;
        }
        if (shortName == ".") continue;
        if (shortName == "..") {
            // Going up from the root stays at the root and is not an error, so a path cannot climb
            // out of the mounted host directory by dot names.
            if (!path.parts.empty()) path.parts.pop_back();
            continue;
        }
        path.parts.push_back(shortName);
    }
    return path;
}

// The entry of the host file `hostPath`, shown as `shortName`.
SimDos::Entry SimDos::HostEntry(const std::string& shortName, const std::string& hostPath, const struct stat& status) const {
    Entry e;
    e.name = shortName;
    e.hostPath = hostPath;
    e.directory = S_ISDIR(status.st_mode);
    // Read-only, hidden and system have no host counterpart here, so they live in a map keyed by
    // the host path. The key must be spelled exactly as Find and List build it.
    auto a = attributes.find(e.hostPath);
    // The type bit is added to the stored bits: a file marked read-only (0x01) shows 0x21, a plain
    // file 0x20 and a directory 0x10.
    e.attributes = static_cast<uint8_t>((a == attributes.end() ? 0 : a->second) | (e.directory ? kDirectory : kArchive));
    e.size = e.directory ? 0 : static_cast<uint32_t>(status.st_size);
    return e;
}

namespace {
// Calls `visit(hostName, shortName)` for every name in a host directory
// that DOS can see: a valid 8.3 name in any case. Read with getdents64
// into a buffer on the stack; a directory stream's heap buffer costs more
// than the lookups it serves.
template <class Visit>
void ForEachVisibleName(const std::string& hostDir, Visit visit) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY);
    // A directory that cannot be opened simply has no visible names; the callers get no error.
    if (fd < 0) return;
    // The kernel writes records that are read in place as dirent64, so the buffer needs that
    // structure's alignment.
    alignas(8) char buffer[4096];
    ssize_t got;
    while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Records vary in length. The step is taken before the `continue` below, so a skipped
            // name cannot stall the loop.
            at += item->d_reclen;
            const std::string hostName = item->d_name;
            std::string shortName;
            if (hostName == "." || hostName == "..") continue;
            // The comparison drops names that fit 8.3 only after cutting: "longfilename.txt"
            // becomes "LONGFILE.TXT", which differs from its own upper-case form, so DOS does not
            // see the file.
            if (ToShortName(hostName, false, shortName) && shortName == UpperText(hostName)) visit(hostName, shortName);
        }
    }
    ::close(fd);
}
}  // namespace

std::vector<SimDos::Entry> SimDos::List(const std::string& hostDir, bool root) const {
    std::vector<Entry> entries;
    ForEachVisibleName(hostDir, [&](const std::string& hostName, const std::string& shortName) {
        const std::string hostPath = hostDir + "/" + hostName;
        struct stat status;
        // A name whose stat fails, such as a dangling link, is left out rather than ending the
        // listing.
        if (::stat(hostPath.c_str(), &status) == 0) entries.push_back(HostEntry(shortName, hostPath, status));
    });
    // The host returns names in no fixed order, but a search remembers its place as a position in
    // this list, so the order must be repeatable. The host path breaks ties between names that
    // differ only in case.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.name != b.name ? a.name < b.name : a.hostPath < b.hostPath;
    });
    // Subdirectories start with the two dot entries, a root has none. Each is inserted at the
    // front, so adding ".." first leaves "." ahead of it.
    if (!root) {
        entries.insert(entries.begin(), Entry{"..", hostDir + "/..", true, kDirectory, 0});
        entries.insert(entries.begin(), Entry{".", hostDir, true, kDirectory, 0});
    }
    return entries;
}

// Host names match in any case; of the names that differ only in case the
// one that sorts first is the entry, as in a listing. The upper-case one
// sorts before all others, so where it exists no listing is needed.
bool SimDos::Find(const std::string& hostDir, const std::string& shortName, Entry& entry) const {
    std::string checked;
    // Expects a name that ToShortName has already normalized; a lower-case, overlong or wildcard
    // name finds nothing. Dot names are refused because Resolve has already folded them into the
    // path.
    if (shortName == "." || shortName == ".." || !ToShortName(shortName, false, checked) || checked != shortName) return false;
    struct stat status;
    std::string hostPath = hostDir + "/" + shortName;
    if (::stat(hostPath.c_str(), &status) != 0) {
        std::string first;
        ForEachVisibleName(hostDir, [&](const std::string& hostName, const std::string& visible) {
            struct stat candidate;
            // Keeps the smallest matching host name seen so far. `first` is set only after the
            // stat succeeds, so `status` always describes the name in `first`.
            if (visible != shortName || (!first.empty() && hostName >= first)) return;
            if (::stat((hostDir + "/" + hostName).c_str(), &candidate) != 0) return;
            first = hostName;
            status = candidate;
        });
        if (first.empty()) return false;
        hostPath = hostDir + "/" + first;
    }
    entry = HostEntry(shortName, hostPath, status);
    return true;
}

// Walks the first `count` parts from the drive's host directory, taking the host's own spelling at
// each step. Callers pass one less than the number of parts to reach the parent, or the full
// number for the directory itself; with 0 the result is the drive's root.
DosResult SimDos::HostDirectory(const Path& path, size_t count, std::string& host) const {
    if (path.error != 0) return path.error;
    host = drives.at(path.drive);
    for (size_t i = 0; i < count; ++i) {
        Entry e;
        if (!Find(host, path.parts[i], e) || !e.directory) return kDosPathNotFound;
        host = e.hostPath;
    }
    return kDosOk;
}

// Finds an existing file or directory. A missing parent gives "path not found" and a missing last
// name gives "file not found", a difference callers pass on to the program. The root has no entry
// of its own, so it counts as not found.
DosResult SimDos::Lookup(const Path& path, Entry& entry, std::string& parentHost) const {
    if (path.error != 0) return path.error;
    if (path.parts.empty()) return kDosFileNotFound;
    DosResult r = HostDirectory(path, path.parts.size() - 1, parentHost);
    if (r != 0) return r;
    if (!Find(parentHost, path.parts.back(), entry)) return kDosFileNotFound;
    return kDosOk;
}

// ---------------------------------------------------------------- file services

DosResult SimDos::Open(const char* text, OpenMode mode, FileHandle& handle) {
    Entry e;
    std::string parent;
    DosResult r = Lookup(Resolve(text, false), e, parent);
    if (r != 0) return r;
    if (e.directory) return kDosAccessDenied;
    // The simulated read-only bit is enforced here, since the host file's own permissions know
    // nothing of it.
    if (mode != OpenMode::Read && (e.attributes & kReadOnly)) return kDosAccessDenied;
    int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(e.hostPath.c_str(), flags);
    if (fd < 0) return kDosAccessDenied;
    return NewHandle(e.hostPath, fd, mode, handle);
}

DosResult SimDos::Create(const char* text, FileHandle& handle) {
    Path path = Resolve(text, false);
    if (path.error != 0) return path.error;
    if (path.parts.empty()) return kDosAccessDenied;
    std::string parent;
    DosResult r = HostDirectory(path, path.parts.size() - 1, parent);
    if (r != 0) return r;
    Entry e;
    std::string hostPath = parent + "/" + path.parts.back();
    // An existing file in another letter case is reused under its host name; otherwise
    // "readme.txt" on the host would gain a second file, "README.TXT", beside it.
    if (Find(parent, path.parts.back(), e)) {
        if (e.directory || (e.attributes & kReadOnly)) return kDosAccessDenied;
        hostPath = e.hostPath;
        if (diskFree >= 0) diskFree += e.size;  // truncating gives the space back
    }
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return kDosAccessDenied;
    return NewHandle(hostPath, fd, OpenMode::ReadWrite, handle);
}

DosResult SimDos::Read(FileHandle handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    OpenFile* f = HandleFile(handle);
    if (f == nullptr) return kInvalidHandle;
    if (f->mode == OpenMode::Write) return kDosAccessDenied;
    if (f->device) return kDosOk;  // no console input in the sim's DOS
    // The position is kept in the table entry and passed to pread, so the descriptor's own offset
    // plays no part. At the end of the file this succeeds with `done` at 0, which is how DOS
    // reports it.
    ssize_t n = ::pread(f->fd, buffer, count, f->position);
    if (n < 0) return kDosAccessDenied;
    done = static_cast<uint16_t>(n);
    f->position += done;
    return kDosOk;
}

DosResult SimDos::Write(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    OpenFile* f = HandleFile(handle);
    if (f == nullptr) return kInvalidHandle;
    if (f->mode == OpenMode::Read) return kDosAccessDenied;
    if (f->device) {
        for (uint16_t i = 0; i < count; ++i) pc.bios_->Teletype(static_cast<const char*>(buffer)[i]);
        done = count;
        return kDosOk;
    }
    if (count == 0) {  // DOS: a write of 0 bytes sets the file's end here
        if (::ftruncate(f->fd, f->position) != 0) return kDosAccessDenied;
        return kDosOk;
    }
    struct stat st;
    ::fstat(f->fd, &st);
    int64_t size = st.st_size;
    // Only bytes past the present end use disk space. With a size of 100, a position of 90 and a
    // count of 30, the growth is 20.
    int64_t growth = std::max<int64_t>(0, static_cast<int64_t>(f->position) + count - size);
    uint16_t allowed = count;
    // Continuing that example with 5 bytes free, 15 of the 30 are allowed: 10 overwrite old data
    // and 5 extend the file. A negative `diskFree` means no limit.
    if (diskFree >= 0 && growth > diskFree) allowed = static_cast<uint16_t>(count - (growth - diskFree));
    ssize_t n = allowed == 0 ? 0 : ::pwrite(f->fd, buffer, allowed, f->position);
    if (n < 0) return kDosWriteFault;
    done = static_cast<uint16_t>(n);
    f->position += done;
    // Charged from what was really written, against the size before the write, so overwriting
    // costs nothing.
    if (diskFree >= 0) diskFree -= std::max<int64_t>(0, static_cast<int64_t>(f->position) - size);
    // With no error code set, a full disk shows as success with `done` below `count`, as on DOS,
    // so callers must compare the two. With a code set, the part that fitted has still been
    // written and the position has moved.
    if (done < count && diskFullError != 0) return diskFullError;
    return kDosOk;
}

DosResult SimDos::SeekEnd(FileHandle handle, uint32_t& length) {
    length = 0;
    OpenFile* f = HandleFile(handle);
    if (f == nullptr) return kInvalidHandle;
    if (f->device) return kDosOk;
    struct stat st;
    ::fstat(f->fd, &st);
    f->position = static_cast<uint32_t>(st.st_size);
    length = f->position;
    return kDosOk;
}

// The position is not checked against the file's length; a position past the end is accepted.
DosResult SimDos::SeekStart(FileHandle handle, uint32_t position) {
    OpenFile* f = HandleFile(handle);
    if (f == nullptr) return kInvalidHandle;
    if (!f->device) f->position = position;
    return kDosOk;
}

DosResult SimDos::Close(FileHandle handle) {
    uint8_t* slot = nullptr;
    // The slot address is needed as well as the entry, since the handle is freed even when other
    // handles keep the file open.
    OpenFile* f = HandleFile(handle, &slot);
    if (f == nullptr) return kInvalidHandle;
    *slot = 0xFF;
    if (!f->device && --f->references == 0) {
        ::close(f->fd);
        *f = OpenFile{};
    }
    return kDosOk;
}

DosResult SimDos::Delete(const char* text) {
    Entry e;
    std::string parent;
    DosResult r = Lookup(Resolve(text, false), e, parent);
    if (r != 0) return r;
    if (e.directory || (e.attributes & kReadOnly)) return kDosAccessDenied;
    if (::unlink(e.hostPath.c_str()) != 0) return kDosAccessDenied;
    // Without this, a new file created later at the same path would inherit the deleted file's
    // attributes.
    attributes.erase(e.hostPath);
    return kDosOk;
}

DosResult SimDos::Rename(const char* fromText, const char* toText) {
    Entry from;
    std::string fromParent;
    Path fromPath = Resolve(fromText, false);
    DosResult r = Lookup(fromPath, from, fromParent);
    if (r != 0) return r;
    Path toPath = Resolve(toText, false);
    if (toPath.error != 0) return toPath.error;
    // Compared before the host is involved: two DOS drives may well be directories of one host
    // file system, where the host's rename would succeed.
    if (toPath.drive != fromPath.drive) return kNotSameDevice;
    if (toPath.parts.empty()) return kDosAccessDenied;
    std::string toParent;
    r = HostDirectory(toPath, toPath.parts.size() - 1, toParent);
    if (r != 0) return r;
    Entry existing;
    // The host's rename would silently replace an existing file, while DOS refuses.
    if (Find(toParent, toPath.parts.back(), existing)) return kDosAccessDenied;
    std::string target = toParent + "/" + toPath.parts.back();
    if (::rename(from.hostPath.c_str(), target.c_str()) != 0) return kDosAccessDenied;
    // The attributes are keyed by host path, so they have to move to the new key along with the
    // file.
    auto a = attributes.find(from.hostPath);
    if (a != attributes.end()) {
        attributes[target] = a->second;
        attributes.erase(from.hostPath);
    }
    return kDosOk;
}

// The DTA's first 21 bytes keep the search: drive, the 11-character
// pattern, the attribute mask, the next entry's index and the directory.
DosResult SimDos::FindFirst(const char* text, uint8_t mask) {
    Path path = Resolve(text, true);
    if (path.error != 0) return path.error;
    if (path.parts.empty()) return kDosPathNotFound;
    std::string dir;
    DosResult r = HostDirectory(path, path.parts.size() - 1, dir);
    if (r != 0) return r;
    // Directory ids start at 1, so a DTA that holds zeros is not mistaken for a search. A
    // directory searched before gets its old id back, which keeps the list from growing with each
    // search.
    uint32_t id = 0;
    for (size_t i = 0; i < searchDirs.size() && id == 0; ++i)
        if (searchDirs[i] == dir) id = static_cast<uint32_t>(i + 1);
    if (id == 0) {
        searchDirs.push_back(dir);
        id = static_cast<uint32_t>(searchDirs.size());
    }
    std::string pattern = FcbName(path.parts.back());
    uint32_t dta = SimPc::Linear(pc.Dta());
    pc.Poke8(dta, static_cast<uint8_t>(path.drive - 'A' + 1));
    for (int i = 0; i < 11; ++i) pc.Poke8(dta + 1 + i, static_cast<uint8_t>(pattern[i]));
    pc.Poke8(dta + 12, mask);
    // The top bit records that the directory is a drive's root, for which SearchFrom lists no dot
    // entries. One part means that the pattern stands directly under the root.
    pc.Poke32(dta + 15, id | (path.parts.size() == 1 ? 0x80000000u : 0));
    return SearchFrom(pc.Peek32(dta + 15), 0, pattern, mask);
}

// The whole state comes from the current DTA, so a program can run nested searches by switching
// DTAs, and must restore the right one before it continues a search.
DosResult SimDos::FindNext() {
    uint32_t dta = SimPc::Linear(pc.Dta());
    std::string pattern;
    for (int i = 0; i < 11; ++i) pattern.push_back(static_cast<char>(pc.Peek8(dta + 1 + i)));
    return SearchFrom(pc.Peek32(dta + 15), pc.Peek16(dta + 13), pattern, pc.Peek8(dta + 12));
}

DosResult SimDos::SearchFrom(uint32_t searchId, uint16_t index, const std::string& pattern, uint8_t mask) {
    uint32_t id = searchId & 0x7FFFFFFF;
    // The id comes from the program's memory, which it may have overwritten, so it is checked
    // before it is used as an index.
    if (id == 0 || id > searchDirs.size()) return kDosNoMoreFiles;
    bool root = (searchId & 0x80000000u) != 0;
    uint32_t dta = SimPc::Linear(pc.Dta());
    if (mask == kVolume) return kDosNoMoreFiles;  // no volume labels
    // The directory is listed afresh on every call; `index` is the position in the sorted listing
    // at which to resume.
    std::vector<Entry> entries = List(searchDirs[id - 1], root);
    for (size_t i = index; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Hidden, system and directory entries only when asked for;
        // read-only and archive never keep an entry out.
        if ((e.attributes & (kHidden | kSystem | kDirectory)) & ~mask) continue;
        if (!FcbMatches(pattern, FcbName(e.name))) continue;
        // Stores the position after this match, before returning it, so the next call goes on with
        // the following entry.
        pc.Poke16(dta + 13, static_cast<uint16_t>(i + 1));
        pc.Poke8(dta + 0x15, e.attributes);
        pc.Poke16(dta + 0x16, 0);                                   // 00:00:00
        pc.Poke16(dta + 0x18, static_cast<uint16_t>((15 << 9) | (1 << 5) | 1));  // 1 Jan 1995
        pc.Poke32(dta + 0x1A, e.size);
        // A name has at most 8 + 1 + 3 = 12 characters, so the 13 bytes always end in a zero, and
        // leftovers of a longer earlier name are cleared.
        for (int k = 0; k < 13; ++k)
            pc.Poke8(dta + 0x1E + k, k < static_cast<int>(e.name.size()) ? static_cast<uint8_t>(e.name[k]) : 0);
        return kDosOk;
    }
    // Leaves the position at the end of the listing, so another find-next does not start over.
    pc.Poke16(dta + 13, static_cast<uint16_t>(entries.size()));
    return kDosNoMoreFiles;
}

// Drive 0 means the current one and 1 means A, unlike DosSelectDrive, where 0 is A. `out` must
// hold 64 bytes, all of which are written. The text has neither drive nor leading backslash, so
// the root gives an empty string.
DosResult SimDos::CurrentDirectory(uint8_t drive, char* out) {
    char letter = drive == 0 ? currentDrive : static_cast<char>('A' + drive - 1);
    if (drives.count(letter) == 0) return kInvalidDrive;
    std::string dir = currentDir.count(letter) ? currentDir[letter] : "";
    std::strncpy(out, dir.c_str(), 63);
    out[63] = 0;
    return kDosOk;
}

DosResult SimDos::ChangeDirectory(const char* text) {
    Path path = Resolve(text, false);
    std::string host;
    DosResult r = HostDirectory(path, path.parts.size(), host);
    if (r != 0) return r;
    // Changes the directory of the drive named in the path and leaves the current drive as it is.
    // Stored only once the walk has succeeded, in normalized form.
    currentDir[path.drive] = JoinDos(path.parts);
    return kDosOk;
}

DosResult SimDos::MakeDirectory(const char* text) {
    Path path = Resolve(text, false);
    if (path.error != 0) return path.error;
    if (path.parts.empty()) return kDosAccessDenied;
    std::string parent;
    DosResult r = HostDirectory(path, path.parts.size() - 1, parent);
    if (r != 0) return r;
    Entry e;
    if (Find(parent, path.parts.back(), e)) return kDosAccessDenied;
    if (::mkdir((parent + "/" + path.parts.back()).c_str(), 0755) != 0) return kDosAccessDenied;
    return kDosOk;
}

// ---------------------------------------------------------------- the machine's DOS side

void SimPc::InstallDosVectors() {
    auto install = [&](uint8_t number, const std::string& name, std::function<void()> body) {
        InstallSystemVector(kDosSegment, kDosHandlerOffset, "DOS", number, name, std::move(body));
    };
    auto iret = [] {};
    // Only notes the key: the break takes effect in CheckDosBreak, at the start of a later DOS
    // service.
    install(0x1B, "Ctrl-Break", [this] { dosBreakPending_ = true; });
    install(0x20, "terminate", [this] { EndProcess(0, false, 0); });
    install(0x21, "services", [] { Fail("int 21h through the vector table: use the platform's DOS operations"); });
    install(0x22, "terminate address", [] { Fail("a jump to the terminate address"); });
    install(0x23, "Ctrl-C", [this] {
        // CheckDosBreak raises int 23h at depth 0, so a depth above 1 here means that the handler
        // was reached from within another interrupt.
        if (depth_ > 1) Fail("DOS's Ctrl-C handler would end the program from inside an interrupt");
        EndProcess(0, false, 0);
    });
    // The answer goes back in AL, where RaiseCriticalError reads it: 0 ignore, 1 retry, 2 abort, 3
    // fail.
    install(0x24, "critical error", [this] { regs_.SetAl(defaultCriticalAnswer_); });
    install(0x28, "idle", iret);
    install(0x2A, "network", iret);
    install(0x2F, "multiplex", iret);
}

void SimPc::MountDrive(char letter, const std::string& hostDirectory) {
    letter = Upper(letter);
    std::string root = hostDirectory;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    dos_->drives[letter] = root;
    dos_->currentDir[letter] = "";
    // The first drive mounted becomes the current one; later mounts leave it alone.
    if (dos_->drives.size() == 1) dos_->currentDrive = letter;
}

std::string SimPc::HostPath(const std::string& dosPath) const {
    SimDos::Path path = dos_->Resolve(dosPath, false);
    if (path.error != 0) Fail("no host path for " + dosPath);
    std::string host = dos_->drives.at(path.drive);
    for (const std::string& part : path.parts) {
        SimDos::Entry e;
        // Parts that do not exist are appended in their upper-case DOS form, so the result can
        // name a file still to be created. Below a missing directory nothing is found, and the
        // remaining parts are appended the same way.
        host = dos_->Find(host, part, e) ? e.hostPath : host + "/" + part;
    }
    return host;
}

// Writes straight to the host, creating missing directories on the way. The free-space limit, the
// read-only bit and the injected faults of the DOS calls do not apply.
void SimPc::WriteFile(const std::string& dosPath, const std::string& contents) {
    std::string host = HostPath(dosPath);
    fs::create_directories(fs::path(host).parent_path());
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("cannot write " + host);
    size_t written = 0;
    while (written < contents.size()) {
        // A write may take fewer bytes than offered, so it is repeated from where it stopped; the
        // total is checked after the close, which can report an error of its own.
        const ssize_t done = ::write(fd, contents.data() + written, contents.size() - written);
        if (done <= 0) break;
        written += static_cast<size_t>(done);
    }
    if (::close(fd) != 0 || written != contents.size()) Fail("cannot write " + host);
}

std::string SimPc::ReadFile(const std::string& dosPath) const {
    std::ifstream in(HostPath(dosPath), std::ios::binary);
    if (!in) Fail("no file " + dosPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SimPc::FileExists(const std::string& dosPath) const {
    std::error_code ec;
    return fs::exists(HostPath(dosPath), ec);
}

void SimPc::MakeDirectory(const std::string& dosPath) { fs::create_directories(HostPath(dosPath)); }

void SimPc::SetFileAttributes(const std::string& dosPath, uint8_t attributes) {
    std::string host = HostPath(dosPath);
    if (!fs::exists(host)) Fail("no file " + dosPath);
    // Keeps just the three bits a test may choose; the directory and archive bits follow from the
    // host file in HostEntry. FileAttributes returns this stored value, without them.
    dos_->attributes[host] = static_cast<uint8_t>(attributes & (kReadOnly | kHidden | kSystem));
}

uint8_t SimPc::FileAttributes(const std::string& dosPath) const {
    auto a = dos_->attributes.find(HostPath(dosPath));
    return a == dos_->attributes.end() ? 0 : a->second;
}

std::vector<std::string> SimPc::ListDirectory(const std::string& dosPath) const {
    std::vector<std::string> names;
    // Passes `root` as true to leave out the dot entries, whichever directory is listed.
    for (const SimDos::Entry& e : dos_->List(HostPath(dosPath), true)) names.push_back(e.name);
    return names;
}

// Negative `bytes` removes the limit. `errorCode` is what a write that does not fit returns; 0
// makes it a short write reported as success.
void SimPc::SetDiskFree(int64_t bytes, uint16_t errorCode) {
    dos_->diskFree = bytes;
    dos_->diskFullError = errorCode;
}

// `nth` counts matching calls from now on: 1 fails the next one, 3 lets two pass first. Each fault
// fires once and is then removed.
void SimPc::FailDosCall(uint8_t function, int nth, uint16_t error) { faults_.push_back({function, nth, error, false}); }

void SimPc::CriticalErrorOnDosCall(uint8_t function, int nth, uint16_t error) {
    faults_.push_back({function, nth, error, true});
}

int SimPc::OpenFileCount() const {
    int count = 0;
    for (const SimDos::OpenFile& f : dos_->files)
        if (f.used && !f.device) ++count;
    return count;
}

// Counts this call against the plain faults for `function` and reports the first whose count runs
// out. Critical ones are skipped without being counted, since TakeInjectedCriticalError keeps
// count of those.
bool SimPc::TakeInjectedFailure(uint8_t function, uint16_t& error) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->function != function || it->critical) continue;
        if (--it->countdown > 0) continue;
        error = it->error;
        faults_.erase(it);
        return true;
    }
    return false;
}

// Counts attempts rather than calls: DosService asks again after each "retry", so a second fault
// on the same function can strike the retried attempt.
bool SimPc::TakeInjectedCriticalError(uint8_t function, uint16_t& error) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->function != function || !it->critical) continue;
        if (--it->countdown > 0) continue;
        error = it->error;
        faults_.erase(it);
        return true;
    }
    return false;
}

// int 24h with the critical-error flag set; an "abort" ends the current
// process, which is a test failure when it would hit the program under an
// interrupt instead of the one that made the call.
uint8_t SimPc::RaiseCriticalError() {
    SetCriticalErrorFlag(1);
    regs_.ax = 0x0000;
    Interrupt(0x24);
    uint8_t answer = regs_.al();
    // Cleared before the abort is handled, so the flag does not stay set after the process has
    // ended.
    SetCriticalErrorFlag(0);
    if (answer == 2) {
        if (depth_ > 0) Fail("a critical error was answered \"abort\" inside an interrupt");
        EndProcess(0, false, 0);
    }
    return answer;
}

void SimPc::CheckDosBreak() {
    // A break that arrives under an interrupt stays pending until a DOS call is made from the
    // program itself. It is cleared before int 23h is raised, because that handler may not come
    // back.
    if (!dosBreakPending_ || depth_ != 0) return;
    dosBreakPending_ = false;
    Interrupt(0x23);
}

template <class Work>
uint16_t SimPc::DosService(uint8_t function, Work work) {
    ++dosCallCounts_[function];
    // Must come before DOS is marked busy: the Ctrl-C handler may itself make DOS calls, and those
    // would trip the check below.
    CheckDosBreak();
    if (dosDepth_ > 0) Fail("DOS entered again from an interrupt while a DOS call was running");
    struct Call {
        SimPc& pc;
        bool savedIf;
        bool open = true;
        // If the stack unwinds out of the call, this still takes back the busy marks and restores
        // the interrupt flag, but delivers no interrupts on the way out.
        ~Call() {
            if (open) Close(false);
        }
        void Close(bool deliver) {
            // Keeps the destructor from undoing the counts a second time after the explicit Close
            // at the end.
            open = false;
            pc.SetInDos(static_cast<uint8_t>(pc.InDos() - 1));
            --pc.dosDepth_;
            pc.if_ = savedIf;
            // Comes last, so handlers run now find DOS free and the caller's interrupt flag
            // restored.
            if (deliver) pc.DeliverPendingInterrupts();
        }
    } call{*this, if_};
    ++dosDepth_;
    SetInDos(static_cast<uint8_t>(InDos() + 1));
    // Part-way through, DOS runs with interrupts on only when the test asks.
    if_ = dosTakesInterrupts_;
    // Interrupts let in during this half find the InDOS flag set, and a handler that ignores it
    // and makes a DOS call is caught by the `dosDepth_` check.
    AdvanceTo(now_ + costs_.dos / 2);
    uint16_t result = 0;
    uint16_t error = 0;
    if (TakeInjectedFailure(function, error)) {
        result = error;
    } else {
        for (;;) {
            if (TakeInjectedCriticalError(function, error)) {
                uint8_t answer = RaiseCriticalError();
                // A retry asks for a fault again before doing the work, so a single injected error
                // is followed by a normal attempt.
                if (answer == 1) continue;  // retry
                // "Ignore" carries on as if the error had not occurred and does the work; "fail"
                // returns the error without doing it.
                result = answer == 0 ? 0 : error;
                if (answer == 0) result = work();
                break;
            }
            result = work();
            break;
        }
    }
    // Set again because the work or an int 24h handler may have left the interrupt flag changed.
    if_ = dosTakesInterrupts_;
    AdvanceTo(now_ + costs_.dos / 2);
    call.Close(true);
    return result;
}

}  // namespace sim

// ---------------------------------------------------------------- platform/dos.h

using sim::Machine;

namespace {
// PSP, DTA, vectors and the like: quick calls that neither mark DOS busy nor
// enable interrupts.
void SimpleDosCall(uint8_t function) {
    sim::SimPc& pc = Machine();
    (void)function;
    pc.Charge(pc.costs().dosSimple);
}
}  // namespace

DosResult DosOpen(const char* path, OpenMode mode, FileHandle& handle) {
    return Machine().dos().Service(0x3D, [&] { return Machine().dos().Open(path, mode, handle); });
}
DosResult DosCreate(const char* path, FileHandle& handle) {
    return Machine().dos().Service(0x3C, [&] { return Machine().dos().Create(path, handle); });
}
DosResult DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done) {
    // Cleared here as well, because an injected failure returns without running Read, and `done`
    // would keep the caller's old value.
    done = 0;
    return Machine().dos().Service(0x3F, [&] { return Machine().dos().Read(handle, buffer, count, done); });
}
DosResult DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    return Machine().dos().Service(0x40, [&] { return Machine().dos().Write(handle, buffer, count, done); });
}
DosResult DosSeekEnd(FileHandle handle, uint32_t& length) {
    length = 0;
    return Machine().dos().Service(0x42, [&] { return Machine().dos().SeekEnd(handle, length); });
}
DosResult DosSeekStart(FileHandle handle, uint32_t position) {
    return Machine().dos().Service(0x42, [&] { return Machine().dos().SeekStart(handle, position); });
}
// A close gives the handle back also when it fails: the failure is that of
// the last writes and the directory update, and the caller could do nothing
// with a handle that stayed open.
DosResult DosClose(FileHandle handle) {
    sim::SimDos& dos = Machine().dos();
    const DosResult result = dos.Service(0x3E, [&] { return dos.Close(handle); });
    // Called directly, outside Service, so no injected fault can stop it. If the work did run and
    // found the handle invalid, this second close finds the same and changes nothing.
    if (result != kDosOk) dos.Close(handle);
    return result;
}
DosResult DosDelete(const char* path) {
    return Machine().dos().Service(0x41, [&] { return Machine().dos().Delete(path); });
}
DosResult DosRename(const char* from, const char* to) {
    return Machine().dos().Service(0x56, [&] { return Machine().dos().Rename(from, to); });
}
DosResult DosFindFirst(const char* pattern, uint8_t attributes) {
    return Machine().dos().Service(0x4E, [&] { return Machine().dos().FindFirst(pattern, attributes); });
}
DosResult DosFindNext() {
    return Machine().dos().Service(0x4F, [&] { return Machine().dos().FindNext(); });
}

uint8_t DosCurrentDrive() {
    SimpleDosCall(0x19);
    return static_cast<uint8_t>(Machine().dos().currentDrive - 'A');
}

void DosSelectDrive(uint8_t drive) {
    SimpleDosCall(0x0E);
    char letter = static_cast<char>('A' + drive);
    // A letter that is not mounted leaves the current drive unchanged, with no error; a caller can
    // check with DosCurrentDrive.
    if (Machine().dos().drives.count(letter)) Machine().dos().currentDrive = letter;
}

DosResult DosCurrentDirectory(uint8_t drive, char* path) {
    return Machine().dos().Service(0x47, [&] { return Machine().dos().CurrentDirectory(drive, path); });
}
DosResult DosChangeDirectory(const char* path) {
    return Machine().dos().Service(0x3B, [&] { return Machine().dos().ChangeDirectory(path); });
}
DosResult DosMakeDirectory(const char* path) {
    return Machine().dos().Service(0x39, [&] { return Machine().dos().MakeDirectory(path); });
}

uint16_t DosGetPsp() {
    SimpleDosCall(0x62);
    return Machine().CurrentPsp();
}
void DosSetPsp(uint16_t segment) {
    SimpleDosCall(0x50);
    Machine().SetCurrentPsp(segment);
}
FarPtr DosGetDta() {
    SimpleDosCall(0x2F);
    return Machine().Dta();
}
void DosSetDta(FarPtr dta) {
    SimpleDosCall(0x1A);
    Machine().SetDta(dta);
}
FarPtr DosInDosAddress() {
    SimpleDosCall(0x34);
    return Machine().InDosAddress();
}
bool DosCriticalErrorAddress(FarPtr& address) {
    SimpleDosCall(0x5D);
    // On false, `address` is left untouched, so callers must test the result before using it.
    if (!Machine().CriticalErrorFlagAvailable()) return false;
    address = Machine().CriticalErrorFlagAddress();
    return true;
}

DosResult DosFreeBlock(uint16_t segment) {
    return Machine().dos().Service(0x49, [&] { return Machine().dos().FreeBlock(segment); });
}

void DosKeepResident(uint8_t exitCode, uint16_t paragraphs) {
    SimpleDosCall(0x31);
    Machine().dos().EndProcess(exitCode, true, paragraphs);
}

void KeepResidentImage(uint8_t exitCode) { DosKeepResident(exitCode, Machine().ResidentParagraphs()); }

void DosExit(uint8_t exitCode) {
    SimpleDosCall(0x4C);
    Machine().dos().EndProcess(exitCode, false, 0);
}

// DOS derives the time of day from the BIOS tick count.
TimeOfDay DosTimeOfDay() {
    SimpleDosCall(0x2C);
    // A tick lasts 65536 periods of the 1193180 Hz timer clock. 1000 ticks give 5492 hundredths,
    // or 54.92 seconds. The product passes 32 bits after 655 ticks, hence the 64-bit arithmetic.
    uint64_t hundredths = static_cast<uint64_t>(Machine().TickCount()) * 65536 * 100 / 1193180;
    uint64_t seconds = hundredths / 100;
    TimeOfDay t;
    // Packed as int 21h function 2Ch returns it: hour and minute in CX, second and hundredth in
    // DX. For 1000 ticks CX is 0 and DX is 0x365C.
    t.cx = static_cast<uint16_t>(((seconds / 3600 % 24) << 8) | (seconds / 60 % 60));
    t.dx = static_cast<uint16_t>(((seconds % 60) << 8) | (hundredths % 100));
    return t;
}
