// The sort of code forming: indices into a list of durations, ordered by a
// key that the caller reads out of its list, so that the list itself keeps
// its order and nothing of its size is copied.
#pragma once
#include "platform/types.h"

// Merge sort, ascending by key: short runs sorted by insertion, then merged
// pairwise, the right run of each pair moved out to the scratch array and
// the pair merged from its end. The right run is never longer than the left
// one, so never longer than half the indices. A fixed n log n cost with a
// cheap inner step, and no recursion.
namespace index_sort {

const int kInsertionRun = 8;

template <typename KeyOf>
void InsertionSortRun(uint16_t* order, int count, KeyOf key) {
    for (int i = 1; i < count; ++i) {
        const uint16_t index = order[i];
        const auto value = key(index);
        int j = i;
        while (j > 0 && key(order[j - 1]) > value) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = index;
    }
}

// Both runs non-empty; the right one ends at `end`. The key at the head of
// each run is read once per step it stays there.
template <typename KeyOf>
void MergeRuns(uint16_t* begin, uint16_t* middle, uint16_t* end, uint16_t* scratch, KeyOf key) {
    auto keyA = key(middle[-1]);
    auto keyB = key(*middle);
    if (!(keyB < keyA)) return;  // already in order
    uint16_t* b = scratch;
    for (const uint16_t* in = middle; in != end;) *b++ = *in++;
    --b;
    uint16_t* a = middle - 1;
    uint16_t* out = end - 1;
    keyB = key(*b);
    for (;;) {
        if (keyB < keyA) {
            *out-- = *a;
            if (a == begin) break;
            keyA = key(*--a);
        } else {
            *out-- = *b;
            if (b == scratch) return;
            keyB = key(*--b);
        }
    }
    for (;;) {  // the left run is used up: the rest of the right one goes below
        *out-- = *b;
        if (b == scratch) return;
        --b;
    }
}

}  // namespace index_sort

// Sorts order[0..count) so that key(order[i]) ascends, using scratch (half
// as large) for the runs it merges. Indices of equal keys keep their order.
// Out of line, so that its frame does not add to its caller's when the
// caller goes deeper later.
template <typename KeyOf>
__attribute__((noinline)) void SortByKey(uint16_t* order, uint16_t* scratch, int count, KeyOf key) {
    using namespace index_sort;
    for (int begin = 0; begin < count; begin += kInsertionRun) {
        InsertionSortRun(order + begin, count - begin < kInsertionRun ? count - begin : kInsertionRun, key);
    }
    for (int width = kInsertionRun; width < count; width *= 2) {
        for (int begin = 0; begin + width < count; begin += 2 * width) {
            const int end = begin + 2 * width < count ? begin + 2 * width : count;
            MergeRuns(order + begin, order + begin + width, order + end, scratch, key);
        }
    }
}
