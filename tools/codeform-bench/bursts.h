// The bursts the benchmarks time, built in counts of the system timer.
#pragma once
#include "ir/code_forming.h"
#include "ir/pulse_buffer.h"

constexpr uint32_t kBenchHz = 1193180;

constexpr const char* kBurstNames[4] = {"typical", "worst", "biphase", "symbols"};

// A full pulse-distance frame of 68 changes, code 20DF10EF.
void BuildTypicalBurst(PulseBuffer& pulses);
// 260 changes, every interval a different count, short and long ones mixed
// in both levels so that the search takes both classes and walks the most
// distinct values, none dropped, falling counts (the sort's slowest order):
// the most work the search can be given.
void BuildWorstBurst(PulseBuffer& pulses);
// 260 changes of a bi-phase stream (half-bits of 889 us, random bits): the
// robust former's longest path, reading it as bi-phase in every phase.
void BuildBiphaseStream(PulseBuffer& pulses);
// 260 changes of marks of one length and spaces of four lengths a mark
// apart, each 54 us off its length either way so that neighbouring lengths
// touch: the robust former's longest path, laying the spaces on lattices.
void BuildSymbolStream(PulseBuffer& pulses);
// The interval list that code forming hands to the threshold search (times
// divided, subtracted, leaders and gaps dropped); returns its last index.
int16_t BuildSearchList(const PulseBuffer& pulses, Real countsPerSecond, Interval* list);
