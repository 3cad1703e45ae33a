#include "tools/store-bench/store_files.h"

#include "commands/command_file.h"
#include "commands/command_index.h"
#include "config/file_names.h"
#include "config/text_file.h"
#include "ir/code_forming.h"
#include "platform/text.h"

namespace {

constexpr uint16_t kDescriptionKeys = 10;

// Index entry n (1 to 1000): code "20DF" and four hex digits, all different,
// as one remote's buttons share their address part; command file n * 65,
// a name as the save draws them.
void EntryCode(uint16_t entry, char* code) {
    static const char kHex[] = "0123456789ABCDEF";
    const uint16_t value = static_cast<uint16_t>(entry * 0x0101u);
    CopyText(code, kIrCodeMax + 1, "20DF");
    for (int shift = 12; shift >= 0; shift -= 4) AppendChar(code, kIrCodeMax + 1, kHex[(value >> shift) & 0xF]);
}

void EntryPath(const Program& program, uint16_t entry, char* path) {
    CopyText(path, kCommandPathMax + 1, program.CommandDir);
    AppendUnsigned(path, kCommandPathMax + 1, static_cast<uint32_t>(entry) * 65u);
    AppendText(path, kCommandPathMax + 1, ".CMD");
}

void CommandPath(const Program& program, const char* name, char* path) {
    CopyText(path, kCommandPathMax + 1, program.CommandDir);
    AppendText(path, kCommandPathMax + 1, name);
}

const char kNamedFile[] = "NAMED.CMD";
const char kUnnamedFile[] = "UNNAMED.CMD";
const char kAbsentCode[] = "20DF0000";  // 0x0101 * n is never 0 modulo 0x10000 for n below 1000

bool ReadKeyNameFile(Program& program) {
    CommandWork& work = program.commandWork;
    MakeProgramFileName(program.ExePath, "key", work.indexName);
    if (OpenTextFile(work.file, work.indexName) != kDosOk) return false;
    DosResult error = kDosOk;
    const bool read = ReadKeyNames(work.file, program.keyNames, program.rebuildWork.token, sizeof program.rebuildWork.token, error) ==
                      KeyFileResult::Ok;
    return CloseTextFile(work.file) == kDosOk && read && program.keyNames.count > 0;
}

// The table's entries in the order of the file, each with its name spelled
// out; a walk goes forward, and from the first entry again for one behind it.
class EntryWalk {
public:
    explicit EntryWalk(const KeyNameTable& table) : table_(table) { Restart(); }
    void Seek(uint16_t i) {
        if (i < index_) Restart();
        for (; index_ < i; ++index_) {
            entry_ = NextKeyName(entry_);
            Spell();
        }
    }
    KeyCode Code() const { return KeyNameCode(entry_); }
    const char* Name() const { return name_; }

private:
    void Restart() {
        index_ = 0;
        entry_ = FirstKeyName(table_);
        Spell();
    }
    void Spell() { name_[SpellKeyName(entry_, name_)] = 0; }

    const KeyNameTable& table_;
    uint16_t index_ = 0;
    const uint8_t* entry_ = nullptr;
    char name_[kKeyTextMax + 1] = {};
};

// Entry n's description: the names of ten keys of the table, run together,
// and " ...", as the rebuild describes a file of ten steps or more.
void Describe(const KeyNameTable& table, EntryWalk& walk, uint16_t entry, char* description) {
    description[0] = 0;
    for (uint16_t k = 0; k < kDescriptionKeys; ++k) {
        walk.Seek(static_cast<uint16_t>((entry * kDescriptionKeys + k) % table.count));
        AppendText(description, kTextLineMax + 1, walk.Name());
    }
    AppendText(description, kTextLineMax + 1, " ...");
}

bool WriteIndex(Program& program) {
    CommandWork& work = program.commandWork;
    IndexRebuildWork& rebuild = program.rebuildWork;
    MakeProgramFileName(program.ExePath, "lst", work.indexName);
    if (CreateTextFile(rebuild.index, work.indexName) != kDosOk) return false;
    DosResult error = WriteTextLine(rebuild.index, "[Code]\t[File]\t;[Description]");
    EntryWalk walk(program.keyNames);
    for (uint16_t entry = 1; entry <= kBenchEntries && error == kDosOk; ++entry) {
        EntryCode(entry, rebuild.token);
        EntryPath(program, entry, work.path);
        Describe(program.keyNames, walk, entry, rebuild.description);
        error = WriteTextPart(rebuild.index, rebuild.token);
        if (error == kDosOk) error = WriteTextPart(rebuild.index, "\t");
        if (error == kDosOk) error = WriteTextPart(rebuild.index, work.path);
        if (error == kDosOk) error = WriteTextPart(rebuild.index, "\t;");
        if (error == kDosOk) error = WriteTextLine(rebuild.index, rebuild.description);
    }
    if (error == kDosOk) error = CloseTextFile(rebuild.index);
    AbandonTextFile(rebuild.index);
    return error == kDosOk;
}

// Step i's key: with names, every key of the table in turn (the lookup of a
// name walks half the table on average); without, keys the table has no
// name for, stored as character code and scan code (the whole table is
// walked before the number is read). Delays of 1 to 19 ticks.
KeyCode StepKey(const KeyNameTable& table, EntryWalk& walk, uint16_t step, bool named) {
    if (named) {
        walk.Seek(static_cast<uint16_t>(step % table.count));
        return walk.Code();
    }
    return static_cast<KeyCode>(((0xF0u + step % 16u) << 8) | (0x21u + step % 90u));
}

bool HasName(const KeyNameTable& table, KeyCode key) {
    const uint8_t* entry = FirstKeyName(table);
    for (uint16_t i = 0; i < table.count; ++i, entry = NextKeyName(entry))
        if (KeyNameCode(entry) == key) return true;
    return false;
}

void RecordSteps(Program& program, bool named) {
    Action& action = program.action;
    EntryWalk walk(program.keyNames);
    for (uint16_t i = 0; i < kBenchSteps; ++i) {
        action.ActionKeys[i] = StepKey(program.keyNames, walk, i, named);
        action.ActionDelays[i] = static_cast<uint16_t>(1 + i % 19);
    }
    action.LearnedCount = kBenchSteps;
}

bool WriteStepFile(Program& program, const char* name, bool named) {
    RecordSteps(program, named);
    if (!named) {
        for (uint16_t i = 0; i < kBenchSteps; ++i)
            if (HasName(program.keyNames, program.action.ActionKeys[i])) return false;
    }
    CommandPath(program, name, program.commandWork.path);
    char code[kIrCodeMax + 1];
    EntryCode(1, code);
    return WriteCommandFile(program, program.commandWork.path, code);
}

bool LoadedAsRecorded(Program& program, bool named) {
    const Action& action = program.action;
    if (action.StepCount != kBenchSteps) return false;
    EntryWalk walk(program.keyNames);
    for (uint16_t i = 0; i < kBenchSteps; ++i) {
        if (action.ActionKeys[i] != StepKey(program.keyNames, walk, i, named)) return false;
        if (action.ActionDelays[i] != 1 + i % 19) return false;
    }
    return true;
}

bool Lookup(Program& program, const char* code, uint16_t entry) {
    char found[kFileNameMax + 1];
    char expected[kCommandPathMax + 1];
    const bool any = FindCommandFile(program, code, found) == IndexLookup::Found;
    if (entry == 0) return !any;
    EntryPath(program, entry, expected);
    return any && TextEquals(found, expected);
}

bool Load(Program& program, const char* name, bool named) {
    char path[kCommandPathMax + 1];
    CommandPath(program, name, path);
    // Playback is never run here; the flags the load sets are dropped.
    const bool loaded = ReadCommandFile(program, path);
    program.action.ActionInUse = false;
    program.action.PlaybackActive = false;
    return loaded && LoadedAsRecorded(program, named);
}

}  // namespace

bool PrepareStoreBench(Program& program, const char*& failure) {
    uint16_t dirEnd = 0;
    for (uint16_t i = 0; program.ExePath[i] != 0; ++i)
        if (program.ExePath[i] == '\\' || program.ExePath[i] == ':') dirEnd = static_cast<uint16_t>(i + 1);
    CopyTextN(program.CommandDir, sizeof program.CommandDir, program.ExePath, dirEnd);
    failure = "reading the key names";
    if (!ReadKeyNameFile(program)) return false;
    failure = "writing the index";
    if (!WriteIndex(program)) return false;
    failure = "writing the command files";
    if (!WriteStepFile(program, kNamedFile, true) || !WriteStepFile(program, kUnnamedFile, false)) return false;
    failure = "";
    return true;
}

const char* StoreCaseName(int which) {
    static const char* const kNames[kStoreCases] = {"lookup-first", "lookup-last", "lookup-absent", "load-named",
                                                    "load-numeric"};
    return kNames[which];
}

bool RunStoreCase(Program& program, int which) {
    char code[kIrCodeMax + 1];
    switch (which) {
        case 0: EntryCode(1, code); return Lookup(program, code, 1);
        case 1: EntryCode(kBenchEntries, code); return Lookup(program, code, kBenchEntries);
        case 2: return Lookup(program, kAbsentCode, 0);
        case 3: return Load(program, kNamedFile, true);
        default: return Load(program, kUnnamedFile, false);
    }
}
