// The files and the calls that the command-store benchmarks time, the same in
// the host and the DOS build: an index of 1000 lines under its header, laid
// out as the start-up rebuild writes it, and two command files of 1000 steps
// each, written by the product's own writer.
#pragma once
#include "startup/program.h"

constexpr uint16_t kBenchEntries = 1000;
constexpr uint16_t kBenchSteps = 1000;

// Reads the key names, the index name's neighbour with "key", and writes the
// benchmark's files; the command directory is the executable's. ExePath
// must be set. False, with `failure` naming the step, when anything failed.
bool PrepareStoreBench(Program& program, const char*& failure);

// The timed calls, in the order they are reported.
constexpr int kStoreCases = 5;
const char* StoreCaseName(int which);
// Runs one call; true when it gave what the files hold (the path of the
// looked-up line, nothing for an absent code, 1000 steps as recorded).
bool RunStoreCase(Program& program, int which);
