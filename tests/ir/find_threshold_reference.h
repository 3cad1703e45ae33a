// A straightforward transcription of the threshold search: one scan of the
// list per value passed. Kept only as the yardstick for the fast search in
// the product (tests and the benchmark compare the two).
#pragma once
#include "ir/code_forming.h"

Real FindThresholdReference(const Interval* list, int16_t first, int16_t last, Real& a, Real& b);
